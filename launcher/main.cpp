#include "launcher/Startup.h"

int main(int argc, char** argv)
{
  return launcher::launcherMain(argc, argv);
}
