#include "core/LinkTimeAddress.h"

#include "support/TestPaths.h"
#include "support/UniqueTemporaryFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace
{
unsigned long deviceOf(const struct stat& status)
{
    return (unsigned long)major(status.st_dev) << 20 | minor(status.st_dev);
}
} // namespace

// A place is told only in the very file that was mapped: where the path now holds another file (a plug-in
// replaced by its update since it was loaded), or the device differs, nothing is told of the file mapped,
// however readable the file at the path is.
TEST(LinkTimeAddress, OnlyTheFileOfTheDeviceAndInodeMappedIsRead)
{
    const auto folder = makeUniqueTemporaryFolder("tonverra-linktime-");
    const auto library = folder.getChildFile("plugin.so");
    ASSERT_TRUE(juce::File(TN_SIGNAL_STACK_USER).copyFileTo(library));
    struct stat mapped = {};
    ASSERT_EQ(::stat(library.getFullPathName().toRawUTF8(), &mapped), 0);
    const auto path = library.getFullPathName();
    // Inside the first loadable segment, which holds the file's headers.
    constexpr unsigned long offset = 0x40;

    unsigned long address = 0;
    EXPECT_TRUE(LinkTimeAddress::ofPlaceInFile(path.toRawUTF8(), deviceOf(mapped), mapped.st_ino, offset,
                                               address));
    EXPECT_FALSE(LinkTimeAddress::ofPlaceInFile(path.toRawUTF8(), deviceOf(mapped) ^ 1, mapped.st_ino,
                                                offset, address));

    // Replaced as an update does: the new file written beside it and renamed over it.
    const auto update = folder.getChildFile("plugin.so.new");
    ASSERT_TRUE(juce::File(juce::String(TN_VST_FIXTURE_DIR) + "/fx_effect.so").copyFileTo(update));
    ASSERT_TRUE(update.moveFileTo(library));
    struct stat now = {};
    ASSERT_EQ(::stat(path.toRawUTF8(), &now), 0);
    ASSERT_NE(now.st_ino, mapped.st_ino);
    EXPECT_FALSE(LinkTimeAddress::ofPlaceInFile(path.toRawUTF8(), deviceOf(mapped), mapped.st_ino, offset,
                                                address));
    EXPECT_TRUE(LinkTimeAddress::ofPlaceInFile(path.toRawUTF8(), deviceOf(now), now.st_ino, offset, address));
    folder.deleteRecursively();
}
