/* A user function library that calls the C library, with functions and data of its own:
   `shell` hands the text its inputs spell to the C library's `system`, `halve` halves its
   inputs, and a few small functions differ in binding and visibility. */
#include <stdlib.h>

int counter = 7;
const char greeting[] = "hello";

int shell(double* inputs, int inputCount, double* outputs, int outputCount)
{
    (void)outputs;
    (void)outputCount;
    return inputCount < 1 || system((const char*)inputs) != 0;
}

int halve(double* inputs, int inputCount, double* outputs, int outputCount)
{
    if (inputCount < 1)
        return 1;
    for (int i = 0; i < outputCount; ++i)
        outputs[i] = inputs[i < inputCount ? i : inputCount - 1] / 2.0;
    return 0;
}

int twice(int x) { return 2 * x; }

__attribute__((weak)) int spare(int x) { return x + 1; }

__attribute__((visibility("protected"))) int kept(int x) { return x - 1; }

__attribute__((visibility("hidden"))) int inner(int x) { return x * x; }

/* The hidden function in use, so that it is kept. */
int square(int x) { return inner(x); }
