#include <unistd.h>

#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "ToolTestFiles.h"
#include "mevtool/system/InputPaths.h"

namespace {

TEST(OpenFileForReading, ReadsByUtf8PathAndSaysWhyItCannot) {
    TempFolder folder;
    WriteFileText(folder / "\xC3\xA4.mev", "abc");
    std::string reason;
    std::FILE* file = OpenFileForReading(folder / "\xC3\xA4.mev", reason);
    ASSERT_NE(file, nullptr) << reason;
    char bytes[8] = {};
    EXPECT_EQ(std::fread(bytes, 1, sizeof bytes, file), 3u);
    std::fclose(file);
    EXPECT_EQ(OpenFileForReading(folder / "missing", reason), nullptr);
    EXPECT_EQ(reason, "No such file or directory");
}

TEST(IsSameFile, KnowsOneFileUnderAnyNameAndTellsTwoApart) {
    TempFolder folder;
    WriteFileText(folder / "a", "same bytes");
    WriteFileText(folder / "b", "same bytes");
    ASSERT_EQ(link((folder / "a").c_str(), (folder / "hard").c_str()), 0);
    ASSERT_EQ(symlink((folder / "a").c_str(), (folder / "soft").c_str()), 0);
    EXPECT_TRUE(IsSameFile(folder / "a", folder / "a"));
    EXPECT_TRUE(IsSameFile(folder / "a", folder.Path() + "/../" + folder.Path().substr(folder.Path().rfind('/') + 1) + "/a"));
    EXPECT_TRUE(IsSameFile(folder / "a", folder / "hard"));
    EXPECT_TRUE(IsSameFile(folder / "soft", folder / "a"));
    EXPECT_FALSE(IsSameFile(folder / "a", folder / "b"));
    EXPECT_FALSE(IsSameFile(folder / "a", folder / "missing"));
}

}  // namespace
