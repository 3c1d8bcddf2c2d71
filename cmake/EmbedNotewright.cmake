# Writes OUTPUT, a C++ source holding the Notewright example scripts of assets/notewright as byte
# arrays (each ended by a zero byte), in the order of NAMES ("|"-separated, without ".lua"), and
# the starter script STARTER. Run as: cmake -DSOURCE_DIR=... -DNAMES=... -DSTARTER=... -DOUTPUT=... -P
string(REPLACE "|" ";" NAMES "${NAMES}")
set(body "// Generated from assets/notewright by cmake/EmbedNotewright.cmake. Do not edit.\n")
string(APPEND body "#include \"ui/editors/NotewrightScriptTexts.h\"\n\nnamespace\n{\n")

function(tn_embed_bytes var name index)
  file(READ "${SOURCE_DIR}/${name}.lua" hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){16})" "\\1\n    " bytes "${bytes}")
  set(${var} "const unsigned char text${index}[] = {\n    ${bytes}0x00};\n" PARENT_SCOPE)
endfunction()

set(index 0)
set(entries "")
foreach(name IN LISTS NAMES)
  tn_embed_bytes(array "${name}" ${index})
  string(APPEND body "${array}")
  string(APPEND entries "    {\"${name}\", reinterpret_cast<const char*>(text${index}), sizeof(text${index}) - 1},\n")
  math(EXPR index "${index} + 1")
endforeach()
tn_embed_bytes(array "${STARTER}" starter)
string(APPEND body "${array}} // namespace\n\n")
list(LENGTH NAMES count)
string(APPEND body "const NotewrightScriptText notewrightExampleTexts[] = {\n${entries}};\n")
string(APPEND body "const int numNotewrightExampleTexts = ${count};\n")
string(APPEND body "const NotewrightScriptText notewrightStarterText = {\"${STARTER}\", "
                   "reinterpret_cast<const char*>(textstarter), sizeof(textstarter) - 1};\n")

# Rewritten only when changed, so an unchanged script set compiles nothing again.
file(WRITE "${OUTPUT}.tmp" "${body}")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
