# The settings table (plugin/config/settings_table.txt) as code, made when
# CMake configures and made again whenever the table or this file changes:
#
#   generate_settings_table(TABLE <file> [CXX_HEADER <file>] [CSHARP <file>])
#
# CXX_HEADER is the plug-in's config/settings_schema.h: the keys
# (settings_key::kFontSize for "fontSize", kRoomName for "room_name"), each
# reader's defaults (source_default for ReloadSettings, command_default for
# SendSettingsCommand, measure_default, frame_default, configure_default)
# and the fields of the "Set:" payload in their order, keys and texts also
# in UTF-8 for hosts that speak it. It needs only <windows.h>.
#
# CSHARP is the engine's SettingsTable.cs: the SettingRule of every setting
# the settings command reads (SettingsValidator.cs declares SettingRule),
# the payload's first, in their order.
#
# A line the table cannot hold stops the configure with the line's number
# and what is wrong with it. The files are written only when their text
# changes, so an unchanged table rebuilds nothing.

set(SETTINGS_TABLE_SCRIPT ${CMAKE_CURRENT_LIST_FILE})
# Stand-ins for the characters CMake's lists give a meaning: ";" splits, and
# "[" and "]" hold what lies between them together.
string(ASCII 1 _SETTINGS_SEMICOLON)
string(ASCII 2 _SETTINGS_OPEN)
string(ASCII 3 _SETTINGS_CLOSE)

# "fontSize" -> kFontSize, "room_name" -> kRoomName.
function(_settings_identifier key out)
  string(REPLACE "_" ";" parts "${key}")
  set(id "k")
  foreach(part IN LISTS parts)
    string(SUBSTRING "${part}" 0 1 first)
    string(TOUPPER "${first}" first)
    string(SUBSTRING "${part}" 1 -1 rest)
    string(APPEND id "${first}${rest}")
  endforeach()
  set(${out} "${id}" PARENT_SCOPE)
endfunction()

# A 32-bit number from decimal or hex (hex as the bits of a signed number).
function(_settings_int32 text where out)
  if(text MATCHES "^0[xX]([0-9a-fA-F]+)$")
    string(LENGTH "${CMAKE_MATCH_1}" digits)
    if(digits GREATER 8)
      message(FATAL_ERROR "${where}: ${text} has more than 32 bits")
    endif()
    math(EXPR value "${text}")
    if(value GREATER 2147483647)
      math(EXPR value "${value} - 4294967296")
    endif()
  elseif(text MATCHES "^-?[0-9]+$")
    string(LENGTH "${text}" length)
    if(length GREATER 11)
      message(FATAL_ERROR "${where}: ${text} does not fit 32 bits")
    endif()
    math(EXPR value "${text}")
    if(value GREATER 2147483647 OR value LESS -2147483648)
      message(FATAL_ERROR "${where}: ${text} does not fit 32 bits")
    endif()
  else()
    message(FATAL_ERROR "${where}: \"${text}\" is not a whole number")
  endif()
  set(${out} "${value}" PARENT_SCOPE)
endfunction()

# A signed 32-bit number as a C++ or C# literal of type int.
function(_settings_int_literal value out)
  if(value STREQUAL "-2147483648")
    set(value "(-2147483647 - 1)")
  endif()
  set(${out} "${value}" PARENT_SCOPE)
endfunction()

# One default of the table: sets <out>_type (text, float or integer) and
# <out>_value (the text without its quotes, the float as written, the
# integer in signed decimal), or <out>_type empty for "-".
function(_settings_default token kind where out)
  set(type "")
  set(value "")
  if(token STREQUAL "-")
  elseif(token MATCHES "^\"(.*)\"$")
    set(type text)
    set(value "${CMAKE_MATCH_1}")
    foreach(refused "\\" "${_SETTINGS_SEMICOLON}" "${_SETTINGS_OPEN}" "${_SETTINGS_CLOSE}" "{|}")
      string(FIND "${value}" "${refused}" at)
      if(NOT at EQUAL -1)
        message(FATAL_ERROR "${where}: a text default holds no backslash, semicolon, square "
                            "bracket or \"{|}\"")
      endif()
    endforeach()
  elseif(token MATCHES "^-?[0-9]+\\.[0-9]+$")
    set(type float)
    set(value "${token}")
  else()
    set(type integer)
    _settings_int32("${token}" "${where}" value)
  endif()
  if(type STREQUAL "text" AND NOT kind STREQUAL "text")
    message(FATAL_ERROR "${where}: a ${kind} takes a number, not a text")
  elseif((type STREQUAL "integer" OR type STREQUAL "float") AND kind STREQUAL "text")
    message(FATAL_ERROR "${where}: a text's default is in double quotes")
  elseif(type STREQUAL "integer" AND kind STREQUAL "float")
    message(FATAL_ERROR "${where}: a float's default has a decimal point (${token}.0)")
  elseif(NOT type STREQUAL "" AND kind STREQUAL "element")
    message(FATAL_ERROR "${where}: an element has no default")
  endif()
  set(${out}_type "${type}" PARENT_SCOPE)
  set(${out}_value "${value}" PARENT_SCOPE)
endfunction()

# The C++ constant of one reader's default, or nothing.
function(_settings_cxx_constant id type value out)
  if(type STREQUAL "text")
    set(line "constexpr const WCHAR* ${id} = TEXT(\"${value}\");")
  elseif(type STREQUAL "float")
    set(line "constexpr float ${id} = ${value}f;")
  elseif(type STREQUAL "integer")
    _settings_int_literal("${value}" literal)
    set(line "constexpr int ${id} = ${literal};")
    if(value LESS 0)
      math(EXPR bits "${value} + 4294967296" OUTPUT_FORMAT HEXADECIMAL)
      string(TOUPPER "${bits}" bits)
      string(REPLACE "0X" "0x" bits "${bits}")
      string(APPEND line "  // ${bits}")
    endif()
  else()
    set(line "")
  endif()
  set(${out} "${line}" PARENT_SCOPE)
endfunction()

function(_settings_write file text)
  if(EXISTS ${file})
    file(READ ${file} old)
    if(old STREQUAL text)
      return()
    endif()
  endif()
  get_filename_component(dir ${file} DIRECTORY)
  file(MAKE_DIRECTORY ${dir})
  file(WRITE ${file} "${text}")
endfunction()

function(generate_settings_table)
  cmake_parse_arguments(PARSE_ARGV 0 ARG "" "TABLE;CXX_HEADER;CSHARP" "")
  if(NOT ARG_TABLE)
    message(FATAL_ERROR "generate_settings_table needs TABLE")
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${ARG_TABLE} ${SETTINGS_TABLE_SCRIPT})

  # CMake's lists split at semicolons and hold square brackets together:
  # both are set aside first, so only a value can hold them, and is refused.
  file(READ ${ARG_TABLE} content)
  string(REPLACE ";" "${_SETTINGS_SEMICOLON}" content "${content}")
  string(REPLACE "[" "${_SETTINGS_OPEN}" content "${content}")
  string(REPLACE "]" "${_SETTINGS_CLOSE}" content "${content}")
  string(REPLACE "\r" "" content "${content}")
  string(REPLACE "\n" ";" lines "${content}")

  set(columns key kind set reload command measure frame configure range)
  set(readers reload command measure frame configure)
  set(keys "")
  set(ids "")
  set(positions "")
  set(number 0)
  foreach(line IN LISTS lines)
    math(EXPR number "${number} + 1")
    set(where "${ARG_TABLE}:${number}")
    if(line MATCHES "^[ \t]*(#|$)")
      continue()
    endif()
    string(REGEX MATCHALL "\"[^\"]*\"|[^ \t\"]+" tokens "${line}")
    list(LENGTH tokens count)
    if(NOT count EQUAL 9)
      string(JOIN " " names ${columns})
      message(FATAL_ERROR "${where}: ${count} columns, expected 9 (${names})")
    endif()
    list(GET tokens 0 key)
    list(GET tokens 1 kind)
    list(GET tokens 2 position)
    list(GET tokens 8 range)
    if(NOT key MATCHES "^[A-Za-z][A-Za-z0-9_]*$")
      message(FATAL_ERROR "${where}: \"${key}\" is not a key (letters, digits and _)")
    endif()
    if(key IN_LIST keys)
      message(FATAL_ERROR "${where}: \"${key}\" is in the table twice")
    endif()
    _settings_identifier("${key}" id)
    if(id IN_LIST ids)
      message(FATAL_ERROR "${where}: \"${key}\" gives the name ${id} of another key")
    endif()
    if(NOT kind MATCHES "^(text|integer|flag|colour|float|element)$")
      message(FATAL_ERROR "${where}: kind \"${kind}\" is not text, integer, flag, colour, "
                          "float or element")
    endif()
    list(APPEND keys "${key}")
    list(APPEND ids "${id}")
    set(row_${key}_id "${id}")
    set(row_${key}_kind "${kind}")

    set(index 3)
    foreach(reader IN LISTS readers)
      list(GET tokens ${index} token)
      _settings_default("${token}" "${kind}" "${where}, ${reader}" value)
      set(row_${key}_${reader}_type "${value_type}")
      set(row_${key}_${reader}_value "${value_value}")
      math(EXPR index "${index} + 1")
    endforeach()

    if(position STREQUAL "-")
      set(position 0)
    elseif(NOT position MATCHES "^[0-9]+$" OR position LESS 2)
      message(FATAL_ERROR "${where}: the payload field is 2 or more (field 1 is the id), or -")
    elseif(position IN_LIST positions)
      message(FATAL_ERROR "${where}: payload field ${position} is taken twice")
    else()
      list(APPEND positions ${position})
      set(field_${position} "${key}")
      if(row_${key}_command_type STREQUAL "")
        message(FATAL_ERROR "${where}: a payload field needs the settings command's default")
      endif()
      if(row_${key}_command_type STREQUAL "float")
        message(FATAL_ERROR "${where}: the payload sends integers and texts, not floats")
      endif()
    endif()
    set(row_${key}_position ${position})

    if(range STREQUAL "-")
      set(row_${key}_min "int.MinValue")
      set(row_${key}_max "int.MaxValue")
    elseif(range MATCHES "^(-?[0-9]+)\\.\\.(-?[0-9]+)$")
      set(lowest "${CMAKE_MATCH_1}")
      set(highest "${CMAKE_MATCH_2}")
      if(NOT kind STREQUAL "integer" AND NOT kind STREQUAL "flag")
        message(FATAL_ERROR "${where}: only integers and flags have a range")
      endif()
      _settings_int32("${lowest}" "${where}, range" low)
      _settings_int32("${highest}" "${where}, range" high)
      if(low GREATER high)
        message(FATAL_ERROR "${where}: the range ${range} is empty")
      endif()
      set(row_${key}_min "${low}")
      set(row_${key}_max "${high}")
    else()
      message(FATAL_ERROR "${where}: the range is lowest..highest, or -")
    endif()
  endforeach()

  list(LENGTH positions fieldCount)
  math(EXPR lastField "${fieldCount} + 1")
  if(fieldCount GREATER 0)
    foreach(position RANGE 2 ${lastField})
      if(NOT DEFINED field_${position})
        message(FATAL_ERROR "${ARG_TABLE}: no key is payload field ${position} "
                            "(the fields run from 2 to ${lastField} without a gap)")
      endif()
    endforeach()
  endif()

  if(ARG_CXX_HEADER)
    set(out "// Made by the build from plugin/config/settings_table.txt\n")
    string(APPEND out "// (cmake/SettingsTable.cmake): change the table, not this file.\n")
    string(APPEND out "//\n")
    string(APPEND out "// The keys of a source's settings and the default each reader takes for a\n")
    string(APPEND out "// missing key. The readers' defaults differ, so each reader has its own\n")
    string(APPEND out "// namespace rather than one default a key.\n")
    string(APPEND out "#pragma once\n\n#include <windows.h>\n\nnamespace settings_key {\n")
    foreach(key IN LISTS keys)
      string(APPEND out "constexpr const WCHAR* ${row_${key}_id} = TEXT(\"${key}\");\n")
    endforeach()
    string(APPEND out "}  // namespace settings_key\n")
    set(namespace_reload source_default)
    set(namespace_command command_default)
    set(namespace_measure measure_default)
    set(namespace_frame frame_default)
    set(namespace_configure configure_default)
    set(reader_reload "ReloadSettings: the source object's fields")
    set(reader_command "SendSettingsCommand: the \"Set:\" payload and \"usingASCII\"")
    set(reader_measure "MeasureBaseSize")
    set(reader_frame "PrepareFrame's per-frame reads")
    set(reader_configure "ConfigureTextSource's reads of the measured size")
    foreach(reader IN LISTS readers)
      string(APPEND out "\n// ${reader_${reader}}.\nnamespace ${namespace_${reader}} {\n")
      foreach(key IN LISTS keys)
        _settings_cxx_constant("${row_${key}_id}" "${row_${key}_${reader}_type}"
                               "${row_${key}_${reader}_value}" line)
        if(line)
          string(APPEND out "${line}\n")
        endif()
      endforeach()
      string(APPEND out "}  // namespace ${namespace_${reader}}\n")
    endforeach()
    string(APPEND out "
// One field of the \"Set:\" payload after the source id: the key (also in
// UTF-8), how the settings command reads it, and its default there (a text
// also in UTF-8).
struct SettingsPayloadField {
  enum Kind { kInteger, kText };
  const WCHAR* key;
  const char* utf8Key;
  Kind kind;
  int integerDefault;
  const WCHAR* textDefault;
  const char* utf8TextDefault;
};

// Fields 2 to ${lastField} of the payload, in the order the engine reads them.
constexpr SettingsPayloadField kSettingsPayloadFields[] = {\n")
    if(fieldCount GREATER 0)
      foreach(position RANGE 2 ${lastField})
        set(key ${field_${position}})
        set(id ${row_${key}_id})
        if(row_${key}_command_type STREQUAL "text")
          string(APPEND out "    {settings_key::${id}, u8\"${key}\", SettingsPayloadField::kText, 0, "
                            "command_default::${id}, u8\"${row_${key}_command_value}\"},\n")
        else()
          string(APPEND out "    {settings_key::${id}, u8\"${key}\", SettingsPayloadField::kInteger, "
                            "command_default::${id}, nullptr, nullptr},\n")
        endif()
      endforeach()
    endif()
    string(APPEND out "};
// The payload's fields with the id.
constexpr int kSettingsPayloadFieldCount = ${lastField};

// Between the payload's fields.
constexpr const WCHAR* kSettingsSeparator = TEXT(\"{|}\");
")
    _settings_write(${ARG_CXX_HEADER} "${out}")
  endif()

  if(ARG_CSHARP)
    # What the settings command reads: the payload's fields, then the others
    # in the table's order.
    set(rules "")
    if(fieldCount GREATER 0)
      foreach(position RANGE 2 ${lastField})
        list(APPEND rules ${field_${position}})
      endforeach()
    endif()
    foreach(key IN LISTS keys)
      if(row_${key}_position EQUAL 0 AND NOT row_${key}_command_type STREQUAL "")
        if(NOT row_${key}_kind MATCHES "^(text|integer|flag|colour)$")
          message(FATAL_ERROR "${ARG_TABLE}: \"${key}\" is a ${row_${key}_kind}, which the "
                              "engine does not keep")
        endif()
        list(APPEND rules ${key})
      endif()
    endforeach()
    set(kind_text Text)
    set(kind_integer Integer)
    set(kind_flag Flag)
    set(kind_colour Color)
    set(out "// Made by the build from plugin/config/settings_table.txt
// (cmake/SettingsTable.cmake): change the table, not this file.
namespace Quendo
{
    internal static class SettingsTable
    {
        // The \"{|}\"-separated fields of a \"Set:\" payload: the source id, then
        // the settings.
        public const int PayloadFieldCount = ${lastField};

        // Every setting the settings command reads: key, kind, payload field
        // (0 when the payload leaves it out), default as the settings keep it,
        // lowest and highest value a form accepts.
        public static readonly SettingRule[] Rules =
        {\n")
    foreach(key IN LISTS rules)
      string(APPEND out "            new SettingRule(\"${key}\", RuleKind.${kind_${row_${key}_kind}}, "
                        "${row_${key}_position}, \"${row_${key}_command_value}\", ${row_${key}_min}, "
                        "${row_${key}_max}),\n")
    endforeach()
    string(APPEND out "        };\n    }\n}\n")
    _settings_write(${ARG_CSHARP} "${out}")
  endif()
endfunction()
