/* A user function library whose function reads through a null pointer: the program that calls
   it ends on a segmentation fault. */
int crash(double* inputs, int inputCount, double* outputs, int outputCount)
{
    (void)inputs;
    (void)inputCount;
    (void)outputCount;
    volatile double* nowhere = 0;
    outputs[0] = *nowhere;
    return 0;
}
