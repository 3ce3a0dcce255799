# Fails the packing when the package folder FOLDER holds the Bilibili login
# file: it is a streamer's own secret, never something we ship, and the zip
# and the installer take every file in the folder.
file(GLOB_RECURSE found ${FOLDER}/*/bilibili-cookie.txt)
if(found)
  message(FATAL_ERROR "a Bilibili login file is in the package folder (${found}): "
                      "a package never carries one; move it out and build again")
endif()
