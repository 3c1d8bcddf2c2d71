#include "core/FallbackFolder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <optional>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
mode_t modeOf(const juce::File& file)
{
    struct stat status = {};
    return ::stat(file.getFullPathName().toRawUTF8(), &status) == 0 ? status.st_mode & 07777 : 0;
}

void chmodTo(const juce::File& file, mode_t mode)
{
    ::chmod(file.getFullPathName().toRawUTF8(), mode);
}

void giveAway(const juce::File& file)
{
    ::lchown(file.getFullPathName().toRawUTF8(), 65534, 65534);
}

// Why the fallback folder is refused, asked by a child process that runs as the user "nobody" (root may
// become any user): how a folder of root's reads to a user other than root. None where it cannot be asked.
std::optional<juce::String> whyNotAsAnotherUser(const juce::File& folder)
{
    int answer[2];
    if (::pipe(answer) != 0)
        return std::nullopt;
    const pid_t child = ::fork();
    if (child == 0)
    {
        ::close(answer[0]);
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(1);
        juce::String whyNot;
        FallbackFolder::open(folder, FallbackFolder::Opening::makeWhereMissing, &whyNot);
        (void)!::write(answer[1], whyNot.toRawUTF8(), whyNot.getNumBytesAsUTF8());
        ::_exit(0);
    }
    ::close(answer[1]);
    juce::MemoryOutputStream text;
    char buffer[1024];
    pollfd ready{answer[0], POLLIN, 0};
    // The child ends at once; ten seconds is a generous bound on a loaded machine.
    for (ssize_t count = 1; count > 0 && ::poll(&ready, 1, 10000) == 1;)
        if ((count = ::read(answer[0], buffer, sizeof(buffer))) > 0)
            text.write(buffer, (size_t)count);
    ::close(answer[0]);
    if (child < 0)
        return std::nullopt;
    ::kill(child, SIGKILL); // gone already, unless it hung
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    return text.toString();
}

// Who can make a case: another user's file needs root; a folder of root's stands for another user's only
// to a user other than root.
enum class Who
{
    anyone,
    root,
    plainUser
};
} // namespace

// The fallback folder is used only where it and the one above it are folders of the user's own (no link, no
// file) that no other user can write in, the folder itself closed to their reading too; missing ones are
// made so, and a folder of the user's own from an earlier run is found with what it holds; the one above
// may be a link the user made to such a folder. Anything else at either place is not opened, and why is
// told in plain words: another user's folder as another user's, also where it is closed to the user.
TEST(FallbackFolder, OpensOnlyAFolderOfTheUsersOwn)
{
    const struct
    {
        const char* what;
        std::function<void(const juce::File& above, const juce::File& folder)> prepare;
        const char* whyNot; // "" where it opens; %a stands for the one above, %f for the folder
        Who who = Who::anyone;
        const char* fixedAbove = nullptr; // a folder of the system's in place of the test's own
    } cases[] = {
        {"both missing", [](const juce::File&, const juce::File&) {}, ""},
        {"the user's own from an earlier run",
         [](const juce::File&, const juce::File& folder)
         {
             folder.createDirectory();
             chmodTo(folder.getParentDirectory(), 0700);
             chmodTo(folder, 0700);
             folder.getChildFile("cleanend64").replaceWithText("kept");
         },
         ""},
        {"a file at the folder's place",
         [](const juce::File& above, const juce::File& folder)
         {
             above.createDirectory();
             chmodTo(above, 0700);
             folder.replaceWithText("a file");
         },
         "a file or a link stands at %f, where a folder of your own should be"},
        {"a link at the folder's place, to a folder of the user's own",
         [](const juce::File& above, const juce::File& folder)
         {
             above.createDirectory();
             chmodTo(above, 0700);
             const auto elsewhere = above.getSiblingFile("elsewhere");
             elsewhere.createDirectory();
             chmodTo(elsewhere, 0700);
             elsewhere.createSymbolicLink(folder, false);
         },
         "a file or a link stands at %f, where a folder of your own should be"},
        {"a link of the user's own at the place of the one above, to a folder of the user's own",
         [](const juce::File& above, const juce::File&)
         {
             const auto elsewhere = above.getSiblingFile("elsewhere");
             elsewhere.createDirectory();
             chmodTo(elsewhere, 0700);
             elsewhere.createSymbolicLink(above, false);
         },
         ""},
        {"a link of the user's own at the place of the one above, to a folder open to other users",
         [](const juce::File& above, const juce::File&)
         {
             const auto elsewhere = above.getSiblingFile("elsewhere");
             elsewhere.createDirectory();
             chmodTo(elsewhere, 0777);
             elsewhere.createSymbolicLink(above, false);
         },
         "other users have access to %a"},
        {"a link of the user's own at the place of the one above, leading nowhere",
         [](const juce::File& above, const juce::File&)
         { above.getSiblingFile("nowhere").createSymbolicLink(above, false); },
         "a file or a link stands at %a, where a folder of your own should be"},
        {"a link of another user's at the place of the one above, to a folder of the user's own",
         [](const juce::File& above, const juce::File&)
         {
             const auto elsewhere = above.getSiblingFile("elsewhere");
             elsewhere.createDirectory();
             chmodTo(elsewhere, 0700);
             elsewhere.createSymbolicLink(above, false);
             giveAway(above);
         },
         "a file or a link stands at %a, where a folder of your own should be", Who::root},
        {"a file at the place of the one above",
         [](const juce::File& above, const juce::File&) { above.replaceWithText("a file"); },
         "a file or a link stands at %a, where a folder of your own should be"},
        {"the folder open to other users",
         [](const juce::File&, const juce::File& folder)
         {
             folder.createDirectory();
             chmodTo(folder.getParentDirectory(), 0700);
             chmodTo(folder, 0755);
         },
         "other users have access to %f"},
        {"the one above writable by other users",
         [](const juce::File& above, const juce::File&)
         {
             above.createDirectory();
             chmodTo(above, 0777);
         },
         "other users have access to %a"},
        {"the folder another user's",
         [](const juce::File&, const juce::File& folder)
         {
             folder.createDirectory();
             chmodTo(folder.getParentDirectory(), 0700);
             chmodTo(folder, 0700);
             giveAway(folder);
         },
         "%f belongs to another user", Who::root},
        {"the one above another user's",
         [](const juce::File& above, const juce::File&)
         {
             above.createDirectory();
             chmodTo(above, 0700);
             giveAway(above);
         },
         "%a belongs to another user", Who::root},
        // Without root, folders of root's that every system has stand for another user's: the file system's
        // root (which the user may read) and root's home (closed to the user), as the one above.
        {"the one above root's: the file system's root",
         {},
         "%a belongs to another user",
         Who::plainUser,
         "/"},
        {"the one above root's and closed to the user: root's home",
         {},
         "%a belongs to another user",
         Who::plainUser,
         "/root"},
    };
    juce::StringArray notTried;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        if (c.who == Who::root && ::geteuid() != 0)
        {
            notTried.add(juce::String(c.what) + " (giving a file to another user needs root)");
            continue;
        }
        if (c.who == Who::plainUser && !juce::File(c.fixedAbove).isDirectory())
        {
            notTried.add(juce::String(c.what) + " (not on this system)");
            continue;
        }
        // Root's folders are root's own to root, who may write in them: a child that runs as another user
        // asks instead.
        if (c.who == Who::plainUser && ::geteuid() == 0)
        {
            const auto folder = juce::File(c.fixedAbove).getChildFile("Quorvane-1");
            const auto whyNot = whyNotAsAnotherUser(folder);
            if (!whyNot.has_value())
                notTried.add(juce::String(c.what) + " (no child could run as another user)");
            else
                EXPECT_EQ(*whyNot, juce::String(c.whyNot).replace("%a", c.fixedAbove));
            continue;
        }
        const juce::TemporaryFile topName;
        const auto top = topName.getFile();
        ASSERT_TRUE(top.createDirectory());
        const auto above =
            c.fixedAbove != nullptr ? juce::File(c.fixedAbove) : top.getChildFile("quorvane-0");
        const auto folder =
            above.getChildFile("Quorvane-" + juce::String::toHexString(juce::Random().nextInt64()));
        if (c.prepare)
            c.prepare(above, folder);
        const auto expected = juce::String(c.whyNot)
                                  .replace("%a", above.getFullPathName())
                                  .replace("%f", folder.getFullPathName());

        juce::String whyNot;
        const auto found = FallbackFolder::open(folder, FallbackFolder::Opening::findOnly, &whyNot);
        EXPECT_EQ(found.isOpen(), folder.isDirectory() && expected.isEmpty());
        const auto opened = FallbackFolder::open(folder, FallbackFolder::Opening::makeWhereMissing, &whyNot);
        EXPECT_EQ(whyNot, expected);
        EXPECT_EQ(opened.isOpen(), expected.isEmpty());
        const int descriptor =
            FallbackFolder::open(above.getFullPathName().toRawUTF8(), folder.getFileName().toRawUTF8());
        EXPECT_EQ(descriptor >= 0, expected.isEmpty());
        if (descriptor >= 0)
            ::close(descriptor);
        if (expected.isEmpty())
        {
            EXPECT_EQ(modeOf(above), 0700u);
            EXPECT_EQ(modeOf(folder), 0700u);
            EXPECT_EQ(opened.read("cleanend64").value_or("<none>"),
                      folder.getChildFile("cleanend64").existsAsFile() ? "kept" : "<none>");
        }
        top.deleteRecursively();
    }
    if (!notTried.isEmpty())
        GTEST_SKIP() << "not tried: " << notTried.joinIntoString("; ");
}
