#pragma once

#include "gs/Renderers/Common/ToolRun.h"

#include <gtest/gtest.h>

#include <string>

// Every (section, key, value) of an INI file as Python's configparser reads it (key case kept),
// "section/key=value" sorted, one per line.
inline std::string ReadWithConfigParser(const std::string& path)
{
  const ToolResult result = RunTool(
    "/usr/bin/python3 -c 'import configparser, sys\n"
    "p = configparser.ConfigParser(strict=False, interpolation=None)\n"
    "p.optionxform = str\n"
    "p.read(sys.argv[1])\n"
    "print(\"\\n\".join(sorted(f\"{s}/{k}={v}\" for s in p.sections() for k, v in p[s].items())))' '" +
    path + "'");
  EXPECT_EQ(result.status, 0) << path;
  return result.output;
}
