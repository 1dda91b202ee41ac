# Writes the built handover program as a byte array that Updater carries.
file(READ ${INPUT} bytes HEX)
string(LENGTH "${bytes}" hexLength)
math(EXPR size "${hexLength} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${bytes}")
file(WRITE ${OUTPUT}.tmp
  "// Generated from the built handover program; do not edit.\n"
  "#include \"engine/HandoverProgram.h\"\n\n"
  "namespace {\nconst char kBytes[${size} + 1] = {${bytes}0};\n}\n\n"
  "std::string_view GetHandoverProgram() { return std::string_view(kBytes, ${size}); }\n")
file(RENAME ${OUTPUT}.tmp ${OUTPUT})
