// orvantasim: the simulator.
#include "simulator/program/simulator_window.h"

#include "common/startup.h"
#include "platform/qt/application.h"

// Builds the application, hands the simulator its command words, and returns what Run returns.
int main(int argc, char** argv)
{
    platform::Application application(argc, argv);
    TQNSIMApp simulator(application, CommandWords(argc, argv));
    simulator.QuitOnTermination();
    return simulator.Run();
}
