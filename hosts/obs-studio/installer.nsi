; The installer of miravo-danmu for OBS Studio for Windows (makensis, from
; cmake/windows/obs-studio). It puts the package folder into
; %ProgramData%\obs-studio\plugins\miravo-danmu, where OBS Studio 28 and
; later look for plug-ins of all users, writes an uninstaller into that
; folder and an entry into the system's list of installed programs, and
; warns when the .NET Framework 4 that runs the engine is missing. /S
; installs without a window.
;
; Defines given by the build: PACKAGE_FOLDER (the folder), FILE_LISTS (the
; InstallFiles and UninstallFiles macros made from it), OUTFILE, VERSION.
; Only the package's own files are written and removed, so rooms the
; streamer added to data\plugins\MiravoQuendo\rooms stay through an
; upgrade and through the uninstall.

; A 64-bit installer for the 64-bit OBS Studio (28 and later have no other).
Target amd64-unicode
!include "LogicLib.nsh"

!ifndef PACKAGE_FOLDER | FILE_LISTS | OUTFILE | VERSION
  !error "makensis needs -DPACKAGE_FOLDER, -DFILE_LISTS, -DOUTFILE and -DVERSION"
!endif
!include "${FILE_LISTS}"

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\miravo-danmu"
!define NDP4_KEY "SOFTWARE\Microsoft\NET Framework Setup\NDP\v4\Full"
!define UNINSTALLER "uninstall-miravo-danmu.exe"

Name "Miravo随机弹幕 for OBS Studio"
OutFile "${OUTFILE}"
RequestExecutionLevel admin
SetCompressor /SOLID lzma
ShowInstDetails show
ShowUninstDetails show
VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=0 "ProductName" "Miravo随机弹幕 for OBS Studio"
VIAddVersionKey /LANG=0 "FileDescription" "Miravo随机弹幕 for OBS Studio setup"
VIAddVersionKey /LANG=0 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "LegalCopyright" "MiravoQuendo"

LoadLanguageFile "${NSISDIR}\Contrib\Language files\English.nlf"
LoadLanguageFile "${NSISDIR}\Contrib\Language files\SimpChinese.nlf"

Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Function .onInit
  ; $APPDATA is ProgramData for all users.
  SetShellVarContext all
  StrCpy $INSTDIR "$APPDATA\obs-studio\plugins\miravo-danmu"
FunctionEnd

Section "miravo-danmu"
  ReadRegDWORD $0 HKLM "${NDP4_KEY}" "Install"
  ${If} $0 != 1
    DetailPrint "No .NET Framework 4 (${NDP4_KEY}): the source shows message 127 or 128 until it is installed"
    MessageBox MB_OK|MB_ICONEXCLAMATION "没有找到 .NET Framework 4：Miravo随机弹幕的引擎需要它。请先安装 .NET Framework 4（或更新的 4.x 版本），再启动 OBS。$\r$\n$\r$\n.NET Framework 4 was not found: the danmu engine needs it. Install .NET Framework 4 (or a later 4.x) before starting OBS." /SD IDOK
  ${EndIf}

  !insertmacro InstallFiles
  SetOutPath "$INSTDIR"
  WriteUninstaller "$INSTDIR\${UNINSTALLER}"

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "Miravo随机弹幕 for OBS Studio"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "MiravoQuendo"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\${UNINSTALLER}"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\${UNINSTALLER}" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Function un.onInit
  SetShellVarContext all
FunctionEnd

Section "Uninstall"
  !insertmacro UninstallFiles
  Delete "$INSTDIR\${UNINSTALLER}"
  ; Removed only when empty: a room the streamer added keeps its folders.
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
