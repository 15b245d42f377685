; The Windows installer of Lanxiu, built with Debian's makensis by scripts/windows-build.sh:
;   makensis -DVERSION=1.0 -DSOURCE=<portable folder> -DOUTFILE=<setup.exe> lanxiu.nsi
; It installs the portable folder into Program Files, adds the Start-menu entry 岚岫加密
; and an uninstaller listed under Programs and Features. The program's folder is then
; the system's: each user's settings and results go to %APPDATA% and Documents, as the
; program does for an installed copy. /S installs and uninstalls silently.
; A 64-bit installer for a 64-bit program (and one that 64-bit Wine runs without its
; 32-bit half).
Target amd64-unicode
ManifestDPIAware true
RequestExecutionLevel admin
SetCompressor /SOLID lzma

!define NAME "岚岫加密"
!define KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Lanxiu"

Name "${NAME}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\Lanxiu"
InstallDirRegKey HKLM "${KEY}" "InstallLocation"
ShowInstDetails nevershow
ShowUninstDetails nevershow

!include "MUI2.nsh"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "SimpChinese"

Section "Install"
  SetShellVarContext all
  SetOutPath "$INSTDIR"
  File /r "${SOURCE}\*.*"
  ; The marker of an installed copy: the program never writes into Program Files, also
  ; when an administrator runs it.
  File "/oname=installed" "${MARKER}"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateShortcut "$SMPROGRAMS\${NAME}.lnk" "$INSTDIR\lanxiu.exe"
  WriteRegStr HKLM "${KEY}" "DisplayName" "${NAME}"
  WriteRegStr HKLM "${KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${KEY}" "DisplayIcon" "$INSTDIR\lanxiu.exe"
  WriteRegStr HKLM "${KEY}" "Publisher" "Lanxiu"
  WriteRegStr HKLM "${KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${KEY}" "NoRepair" 1
SectionEnd

; The users' own settings (%APPDATA%\lanxiu) and results (Documents\岚岫加密) are theirs
; and stay; so do folders that are still locked, which only the program or a rename by
; hand unlocks.
; Only what the installer put there goes: the user may have chosen a folder that holds
; other files, and those must survive.
Section "Uninstall"
  SetShellVarContext all
  Delete "$SMPROGRAMS\${NAME}.lnk"
  Delete "$INSTDIR\lanxiu.exe"
  Delete "$INSTDIR\lanxiu-file.exe"
  Delete "$INSTDIR\home.html"
  Delete "$INSTDIR\vorna.DAT"
  Delete "$INSTDIR\installed"
  Delete "$INSTDIR\qt.conf"
  Delete "$INSTDIR\Qt6Core.dll"
  Delete "$INSTDIR\Qt6Gui.dll"
  Delete "$INSTDIR\Qt6Network.dll"
  Delete "$INSTDIR\Qt6Widgets.dll"
  Delete "$INSTDIR\libstdc++-6.dll"
  Delete "$INSTDIR\libgcc_s_seh-1.dll"
  Delete "$INSTDIR\libwinpthread-1.dll"
  RMDir /r "$INSTDIR\plugins"
  RMDir /r "$INSTDIR\translations"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${KEY}"
SectionEnd
