#include "platform/webview/AddressParsing.h"
#include "platform/win32/Utf8Text.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Addresses as pages and hosts write them; the reference is Node's URL class, an implementation
// of the URL rules that engines follow.
const char* const kAddresses[] = {
    "FILE://localhost/a/./b/../c%2e/d e#x y",
    "file:///a/%2e%2E/b?q r#f`g",
    "file:\\\\localhost\\a\\b",
    "https://Elsewhere.Example/x/../y",
    "file:///opt/t\xc3\xa4st/[1]{2}`3`\"4\"<5>",
    "file:///a/b/.",
    "file:///a/b/..",
    "file:///a/q?x#y",
    "file:///srv/a%23b/100%41/launcher.html",
    "  file:///a/b\t/c\n ",
    "file:///a/launcher.html/../../other.html",
};

TEST(WebViewAddresses, TheStandInParsesAddressesAsTheUrlRulesDo)
{
  char folder[] = "/tmp/webview-address-XXXXXX";
  ASSERT_NE(::mkdtemp(folder), nullptr);
  const std::string script = std::string(folder) + "/parse.js";
  const std::string output = std::string(folder) + "/parsed.txt";
  {
    std::ofstream js(script);
    js << "const addresses = [";
    for (const char* address : kAddresses) {
      js << '"';
      for (const char* p = address; *p; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        char escaped[8];
        std::snprintf(escaped, sizeof(escaped), "\\x%02x", c);
        js << (c < 0x80 && c != '"' && c != '\\' && c >= 0x20 ? std::string(1, *p) : std::string(escaped));
      }
      js << "\",";
    }
    // The JavaScript strings hold the UTF-8 bytes one per character; they become UTF-8 text again.
    js << "];\nfor (const a of addresses) console.log(new URL(Buffer.from(a, 'latin1').toString('utf8')).href);\n";
  }
  ASSERT_EQ(std::system(("node " + script + " > " + output).c_str()), 0);
  std::ifstream in(output);
  std::vector<std::string> expected;
  for (std::string line; std::getline(in, line);)
    expected.push_back(line);
  ASSERT_EQ(expected.size(), std::size(kAddresses));
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(kAddresses[i]);
    EXPECT_EQ(win32_internal::narrow(webview_internal::parsedAddress(win32_internal::widen(kAddresses[i]))), expected[i]);
  }
  std::remove(script.c_str());
  std::remove(output.c_str());
  ::rmdir(folder);
}

}  // namespace
