// A project file as the controller opens it: the file's bytes as text, parsed, its values read. What the
// reader accepts, the writer must write in a form that reads back to the same values.

#include "../FuzzTarget.h"
#include "app/ProjectFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto document = ProjectFile::parse(fuzzFileText(data, size));
    if (document == nullptr)
        return 0;

    juce::PropertySet values(false);
    ProjectFile::readInto(*document, values);

    const auto again = ProjectFile::parse(ProjectFile::toXml(values).toString());
    if (again == nullptr)
        fuzzFault("the writer made a project the reader refuses");
    juce::PropertySet reread(false);
    ProjectFile::readInto(*again, reread);
    if (reread.getAllProperties() != values.getAllProperties())
        fuzzFault("a project changed on its way through a file");
    return 0;
}
