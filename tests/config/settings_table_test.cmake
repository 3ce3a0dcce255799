# The settings table's generator (SCRIPT) on edited copies of the table
# (TABLE), in WORK: a line the table cannot hold stops the generator with
# the line's fault, and a setting added as one line reaches the payload's
# fields and the engine's rules.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
file(READ ${TABLE} original)
file(WRITE ${WORK}/generate.cmake "cmake_minimum_required(VERSION 3.25)
include(${SCRIPT})
generate_settings_table(TABLE \${TABLE} CXX_HEADER ${WORK}/out/config/settings_schema.h
                        CSHARP ${WORK}/out/SettingsTable.cs)
")

# Generates from `text`; `status` and `output` as the generator left them.
function(generate text status output)
  file(WRITE ${WORK}/table.txt "${text}")
  file(REMOVE_RECURSE ${WORK}/out)
  execute_process(COMMAND ${CMAKE_COMMAND} -DTABLE=${WORK}/table.txt -P ${WORK}/generate.cmake
                  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
  set(${status} "${result}" PARENT_SCOPE)
  string(REGEX REPLACE "[ \t\r\n]+" " " out "${out}")
  set(${output} "${out}" PARENT_SCOPE)
endfunction()

# The table with `from` replaced by `to`, which must be in it.
function(edited from to out)
  string(FIND "${original}" "${from}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the table no longer holds \"${from}\": mend this test")
  endif()
  string(REPLACE "${from}" "${to}" text "${original}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

set(failures "")
# what is changed, what it is changed to, what the refusal must say
set(refusals
  "color             colour   3 " "color             colour   4 " "payload field 4 is taken twice"
  "is_backup_server  flag     27" "is_backup_server  flag     28" "no key is payload field 27"
  "\"$user$:$content$\"" "\"a{|}b\"" "holds no backslash, semicolon, square bracket or \"{|}\""
  "0xFFFF9000" "\"#FF9000\"" "a colour takes a number, not a text"
  "\"Arial\"  -           -          -" "\"Arial\"  -           -" "8 columns, expected 9"
  "0xFF808080             -        -           -          -"
  "0xFF808080             -        -           -          0..9" "only integers and flags have a range"
  "2.0         2   " "2.0         2.5 " "the payload sends integers and texts, not floats")
list(LENGTH refusals count)
math(EXPR last "${count} - 1")
foreach(index RANGE 0 ${last} 3)
  math(EXPR to_index "${index} + 1")
  math(EXPR said_index "${index} + 2")
  list(GET refusals ${index} from)
  list(GET refusals ${to_index} to)
  list(GET refusals ${said_index} said)
  edited("${from}" "${to}" text)
  generate("${text}" status output)
  string(FIND "${output}" "${said}" at)
  if(status EQUAL 0 OR at EQUAL -1)
    list(APPEND failures "\"${from}\" as \"${to}\": expected a refusal saying \"${said}\", got "
                         "status ${status}: ${output}")
  endif()
endforeach()

# One line adds a setting: the next payload field, and an engine rule
# before the ones the payload leaves out.
generate("${original}volume integer 28 - 50 - - - 0..100\n" status output)
if(NOT status EQUAL 0)
  list(APPEND failures "a setting added as one line: ${output}")
else()
  file(READ ${WORK}/out/config/settings_schema.h header)
  file(READ ${WORK}/out/SettingsTable.cs rules)
  foreach(expected
      "{settings_key::kIsBackupServer, u8\"is_backup_server\", SettingsPayloadField::kInteger, command_default::kIsBackupServer, nullptr, nullptr},\n    {settings_key::kVolume, u8\"volume\", SettingsPayloadField::kInteger, command_default::kVolume, nullptr, nullptr},\n};"
      "constexpr int kSettingsPayloadFieldCount = 28;"
      "constexpr const WCHAR* kVolume = TEXT(\"volume\");")
    string(FIND "${header}" "${expected}" at)
    if(at EQUAL -1)
      list(APPEND failures "the header lacks: ${expected}")
    endif()
  endforeach()
  foreach(expected
      "new SettingRule(\"volume\", RuleKind.Integer, 28, \"50\", 0, 100),\n            new SettingRule(\"usingASCII\""
      "PayloadFieldCount = 28;")
    string(FIND "${rules}" "${expected}" at)
    if(at EQUAL -1)
      list(APPEND failures "SettingsTable.cs lacks: ${expected}")
    endif()
  endforeach()
endif()

if(failures)
  string(JOIN "\n" report ${failures})
  message(FATAL_ERROR "${report}")
endif()
