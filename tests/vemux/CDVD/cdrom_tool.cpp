// Runs a script of PS1 CD-ROM commands against a disc image and prints every response and the
// bytes delivered. Usage: cdrom_tool <image> <script file>
#include "CdromScript.h"

#include "common/Error.h"
#include "vemux/CDVD/CdvdSource.h"
#include "vemux/CDVD/CdvdTypes.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

int main(int argc, char** argv)
{
  if (argc != 3)
  {
    std::fprintf(stderr, "usage: %s <image> <script file>\n", argv[0]);
    return 2;
  }
  std::ifstream file(argv[2]);
  if (!file)
  {
    std::fprintf(stderr, "cannot read %s\n", argv[2]);
    return 2;
  }
  std::stringstream text;
  text << file.rdbuf();
  const std::string script = text.str();
  cdvdSelectSource(CdvdSourceType::Iso);
  cdvdSetSourcePath(CdvdSourceType::Iso, argv[1]);
  Error error;
  if (!cdvdOpenSource(&error))
  {
    std::fprintf(stderr, "cannot open %s: %s\n", argv[1], error.description.c_str());
    return 1;
  }
  try
  {
    CdromScriptSetUp();
  }
  catch (const std::runtime_error& e)
  {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  const std::string out = RunCdromScript(script);
  std::fputs(out.c_str(), stdout);
  cdvdCloseSource();
  return out.find("error:") == std::string::npos ? 0 : 1;
}
