#include "convert/symbol_file_path.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(DeriveSymbolFilePath, ReplacesTheFileNamesLastExtension) {
  struct path_case {
    std::string library_path;
    std::string symbol_path;
  };
  const std::vector<path_case> cases = {
      {"lib01.vkp", "lib01.asm"},
      {"lib", "lib.asm"},    // no extension: appended
      {"a.b.c", "a.b.asm"},  // only the last extension goes
      {"lib.", "lib.asm"},
      {"x.d/lib", "x.d/lib.asm"},            // a '.' in a directory stays
      {"sub/fw.d/lib", "sub/fw.d/lib.asm"},  // however deep the directory
      {".vkp", ".asm"},                      // a name that is all extension
      {"sub/.vkp", "sub/.asm"},
      {"x.d\\lib", "x.d\\lib.asm"},  // so it does after a backslash
      {"../lib", "../lib.asm"},
      {"C:\\fw.v2\\lib01.vkp", "C:\\fw.v2\\lib01.asm"},
      {"fw.v2/lib.01\\x.vkp", "fw.v2/lib.01\\x.asm"},
  };
  for (const path_case& row : cases) {
    EXPECT_EQ(derive_symbol_file_path(row.library_path), row.symbol_path)
        << "for " << row.library_path;
  }
}

}  // namespace
