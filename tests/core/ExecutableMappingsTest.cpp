#include "core/ExecutableMappings.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <iterator>
#include <string>
#include <vector>

namespace
{
struct Seen
{
    std::vector<std::pair<int, std::string>> files; // the address's index, the file's path
};

void note(const char* path, unsigned long, unsigned long inode, int index, void* context)
{
    EXPECT_NE(inode, 0u);
    static_cast<Seen*>(context)->files.emplace_back(index, path);
}

// The program's own data, in its file's mappings that are readable and writable but hold no code.
const char readOnlyText[] = "not code";
int writableNumber = 1;
} // namespace

// Each code address is told with the file whose executable mapping holds it; an address in no file's
// code (the stack, the heap, none at all, the program file's read-only or writable data) is not.
TEST(ExecutableMappings, TellsTheFileOfEachCodeAddressAndNoneOfOtherAddresses)
{
    int onTheStack = 0;
    std::vector<int> onTheHeap(4);
    // The C library's own write, not one a sanitizer puts in front of it.
    void* const libc = dlopen("libc.so.6", RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(libc, nullptr);
    void* addresses[] = {dlsym(libc, "write"),
                         &onTheStack,
                         onTheHeap.data(),
                         nullptr,
                         reinterpret_cast<void*>(&note),
                         const_cast<char*>(readOnlyText),
                         &writableNumber};
    dlclose(libc);
    Seen seen;
    ASSERT_TRUE(ExecutableMappings::forEachFileHolding(addresses, (int)std::size(addresses), note, &seen));
    ASSERT_EQ(seen.files.size(), 2u);
    EXPECT_EQ(seen.files[0].first + seen.files[1].first, 0 + 4);
    for (const auto& [index, path] : seen.files)
    {
        SCOPED_TRACE(path);
        EXPECT_EQ(path[0], '/');
        if (index == 0)
        {
            EXPECT_NE(path.find("libc"), std::string::npos);
        }
        else
        {
            EXPECT_NE(path.find("tests_core"), std::string::npos);
        }
    }
}
