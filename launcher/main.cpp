#include <cstdio>

int main()
{
  std::fputs("TalvoroLauncher: no mode is available yet\n", stderr);
  return 1;
}
