# Writes OUT, the installer's file lists for the package folder FOLDER, as
# two NSIS macros: InstallFiles (each folder with SetOutPath, each file with
# File) and UninstallFiles (each of those files deleted, then each folder
# removed if it is empty, deepest first). So the uninstaller removes exactly
# what the installer put there, and a room the streamer added keeps its
# folder.
file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE ${FOLDER} ${FOLDER}/*)
list(SORT files)
set(install "!macro InstallFiles\n")
set(uninstall "!macro UninstallFiles\n")
set(folders "")
set(current "-")
foreach(file IN LISTS files)
  get_filename_component(folder ${file} DIRECTORY)
  string(REPLACE "/" "\\" windowsFile "${file}")
  string(REPLACE "/" "\\" windowsFolder "${folder}")
  if(NOT folder STREQUAL current)
    if(folder STREQUAL "")
      string(APPEND install "  SetOutPath \"$INSTDIR\"\n")
    else()
      string(APPEND install "  SetOutPath \"$INSTDIR\\${windowsFolder}\"\n")
    endif()
    set(current "${folder}")
  endif()
  string(APPEND install "  File \"${FOLDER}/${file}\"\n")
  string(APPEND uninstall "  Delete \"$INSTDIR\\${windowsFile}\"\n")
  # Every folder on the way, for the removal.
  while(NOT folder STREQUAL "")
    list(APPEND folders "${folder}")
    get_filename_component(folder ${folder} DIRECTORY)
  endwhile()
endforeach()
list(REMOVE_DUPLICATES folders)
# Deepest first: longer paths of a branch sort after their parents.
list(SORT folders)
list(REVERSE folders)
foreach(folder IN LISTS folders)
  string(REPLACE "/" "\\" windowsFolder "${folder}")
  string(APPEND uninstall "  RMDir \"$INSTDIR\\${windowsFolder}\"\n")
endforeach()
string(APPEND install "!macroend\n")
string(APPEND uninstall "!macroend\n")
file(WRITE ${OUT} "; Made by installer_files.cmake from ${FOLDER}\n${install}${uninstall}")
