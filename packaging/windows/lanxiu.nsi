; The Windows installer of Lanxiu, built with Debian's makensis by scripts/windows-build.sh:
;   makensis -DVERSION=1.0 -DSOURCE=<portable folder> -DMARKER=<marker file>
;            -DICON=<lanxiu.ico> -DOUTFILE=<setup.exe> lanxiu.nsi
; It installs the portable folder for every user of the computer (Program Files, as an
; administrator) or for the current user alone (%LOCALAPPDATA%\Programs, no
; administrator needed), adds the Start-menu entry 岚岫加密, a desktop shortcut when
; asked, and an uninstaller listed under Programs and Features. The program's folder is
; then not the user's to write: each user's settings and results go to %APPDATA% and
; Documents, as the program does for an installed copy.
;   setup.exe /S [/AllUsers | /CurrentUser] [/D=folder]      silent install
;   uninstall.exe /S                                        silent uninstall
; Neither replaces nor removes a program that is running: interactively they ask for it
; to be closed; silently they end with exit status 3 and change nothing.
; A 64-bit installer for a 64-bit program (and one that 64-bit Wine runs without its
; 32-bit half).
Target amd64-unicode
ManifestDPIAware true
SetCompressor /SOLID lzma

!define NAME "岚岫加密"
!define KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Lanxiu"
; The exit status of a silent run that found the program running.
!define RUNNING_STATUS 3

Name "${NAME}"
OutFile "${OUTFILE}"
BrandingText "${NAME} ${VERSION}"
Icon "${ICON}"
UninstallIcon "${ICON}"
ShowInstDetails nevershow
ShowUninstDetails nevershow

VIProductVersion "${VERSION}.0.0"
VIAddVersionKey /LANG=2052 "ProductName" "${NAME}"
VIAddVersionKey /LANG=2052 "FileDescription" "${NAME} 安装程序"
VIAddVersionKey /LANG=2052 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=2052 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=2052 "CompanyName" "Lanxiu"
VIAddVersionKey /LANG=2052 "LegalCopyright" "Lanxiu"

; For all users or for the current user: the choice is a page of its own, and /AllUsers
; or /CurrentUser on the command line; an earlier installation's choice is the default,
; kept in the uninstall entry's InstallMode.
!define MULTIUSER_EXECUTIONLEVEL Highest
!define MULTIUSER_MUI
!define MULTIUSER_INSTALLMODE_COMMANDLINE
!define MULTIUSER_INSTALLMODE_INSTDIR "Lanxiu"
!define MULTIUSER_USE_PROGRAMFILES64
!define MULTIUSER_INSTALLMODE_DEFAULT_REGISTRY_KEY "${KEY}"
!define MULTIUSER_INSTALLMODE_DEFAULT_REGISTRY_VALUENAME "InstallMode"
!define MULTIUSER_INSTALLMODE_INSTDIR_REGISTRY_KEY "${KEY}"
!define MULTIUSER_INSTALLMODE_INSTDIR_REGISTRY_VALUENAME "InstallLocation"
!define MULTIUSER_INIT_TEXT_ADMINREQUIRED "安装 ${NAME} 需要管理员权限。"
!define MULTIUSER_INIT_TEXT_POWERREQUIRED "安装 ${NAME} 需要管理员权限。"
!define MULTIUSER_INIT_TEXT_ALLUSERSNOTPOSSIBLE "你的账户没有为这台电脑的所有用户安装 ${NAME} 的权限。"
!include "MultiUser.nsh"
!include "MUI2.nsh"
!include "LogicLib.nsh"
!include "FileFunc.nsh"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_FINISHPAGE_RUN "$INSTDIR\lanxiu.exe"
!define MUI_FINISHPAGE_RUN_TEXT "运行${NAME}"
; The finish page's second box: the desktop shortcut, unchecked unless asked for.
!define MUI_FINISHPAGE_SHOWREADME ""
!define MUI_FINISHPAGE_SHOWREADME_TEXT "在桌面上创建快捷方式"
!define MUI_FINISHPAGE_SHOWREADME_NOTCHECKED
!define MUI_FINISHPAGE_SHOWREADME_FUNCTION MakeDesktopShortcut

!insertmacro MULTIUSER_PAGE_INSTALLMODE
!define MUI_PAGE_CUSTOMFUNCTION_LEAVE CheckFolderLeave
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "SimpChinese"

; Whether the program runs: its window (the main window's title is the program's name),
; or one of its files in the folder that cannot be opened for writing, which is how
; Windows keeps a running program file and its loaded libraries (lanxiu-file.exe in a
; console has no window). Sets $R0 to 1 when it runs, else 0.
!macro ProgramRuns UN
Function ${UN}ProgramRuns
  StrCpy $R0 0
  FindWindow $R1 "" "${NAME}"
  ${If} $R1 <> 0
    StrCpy $R0 1
    Return
  ${EndIf}
  ${ForEach} $R2 0 2 + 1
    ${If} $R2 == 0
      StrCpy $R3 "$INSTDIR\lanxiu.exe"
    ${ElseIf} $R2 == 1
      StrCpy $R3 "$INSTDIR\lanxiu-file.exe"
    ${Else}
      StrCpy $R3 "$INSTDIR\Qt6Core.dll"
    ${EndIf}
    ${If} ${FileExists} "$R3"
      ClearErrors
      FileOpen $R4 "$R3" a
      ${If} ${Errors}
        StrCpy $R0 1
        Return
      ${EndIf}
      FileClose $R4
    ${EndIf}
  ${Next}
FunctionEnd

; Waits for the user to close the program, or ends: silently with RUNNING_STATUS.
Function ${UN}WaitForTheProgram
  ${Do}
    Call ${UN}ProgramRuns
    ${If} $R0 == 0
      Return
    ${EndIf}
    ${If} ${Silent}
      SetErrorLevel ${RUNNING_STATUS}
      Quit
    ${EndIf}
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "$(RunningText)" IDRETRY again
    SetErrorLevel ${RUNNING_STATUS}
    Quit
    again:
  ${Loop}
FunctionEnd
!macroend
!insertmacro ProgramRuns ""
!insertmacro ProgramRuns "un."

LangString LockedText 2052 "以下文件夹仍被${NAME}锁定。卸载以后它们会保持现在的名字，在资源管理器里仍然显示为“此电脑”。建议点“否”，先用${NAME}解锁它们，再卸载。也可以以后手动恢复：去掉文件夹名字末尾的 .{20D04FE0-3AEA-1069-A2D8-08002B30309D}。"
LangString LockedQuestion 2052 "仍然卸载${NAME}吗？"
LangString RunningText 2052 "${NAME}正在运行。请先关闭它（也关闭正在运行的 lanxiu-file），再点“重试”；点“取消”退出。"

Function .onInit
  !insertmacro MULTIUSER_INIT
  ; A silent run knows its folder now; an interactive one once its folder is chosen.
  ${If} ${Silent}
    Call WaitForTheProgram
  ${EndIf}
FunctionEnd

Function CheckFolderLeave
  Call WaitForTheProgram
FunctionEnd

Function un.onInit
  !insertmacro MULTIUSER_UNINIT
  Call un.WaitForTheProgram
  Call un.NameLockedFolders
FunctionEnd

; The folders that the program locked for this user and that are still there under their
; locked names (the program's list beside its settings, UTF-16LE, a path a line): named,
; with how to unlock them, before anything is removed. A silent uninstall goes on.
Function un.NameLockedFolders
  ${If} ${Silent}
    Return
  ${EndIf}
  ; The user's own settings folder, whichever way the program was installed.
  SetShellVarContext current
  StrCpy $R5 "$APPDATA\lanxiu\locked-folders.txt"
  ${If} $MultiUser.InstallMode == "AllUsers"
    SetShellVarContext all
  ${EndIf}
  ClearErrors
  FileOpen $R6 "$R5" r
  ${If} ${Errors}
    Return
  ${EndIf}
  StrCpy $R7 ""
  FileSeek $R6 2  ; past the byte-order mark
  ${Do}
    ClearErrors
    FileReadUTF16LE $R6 $R8
    ${If} ${Errors}
      ${Break}
    ${EndIf}
    ; Without its line end.
    ${Do}
      StrCpy $R9 $R8 1 -1
      ${If} $R9 == "$\r"
      ${OrIf} $R9 == "$\n"
        StrCpy $R8 $R8 -1
      ${Else}
        ${Break}
      ${EndIf}
    ${Loop}
    ${If} $R8 != ""
    ${AndIf} ${FileExists} "$R8\*.*"
      StrCpy $R7 "$R7$R8$\r$\n"
    ${EndIf}
  ${Loop}
  FileClose $R6
  ${If} $R7 != ""
    MessageBox MB_YESNO|MB_ICONEXCLAMATION|MB_DEFBUTTON2 "$(LockedText)$\r$\n$\r$\n$R7$\r$\n$(LockedQuestion)" IDYES go_on
    Quit
    go_on:
  ${EndIf}
FunctionEnd

Function MakeDesktopShortcut
  CreateShortcut "$DESKTOP\${NAME}.lnk" "$INSTDIR\lanxiu.exe"
FunctionEnd

!macro WriteExplorerVerb VERB
  WriteRegStr SHCTX "${VERB}" "" "用岚岫加密"
  WriteRegStr SHCTX "${VERB}" "Icon" '"$INSTDIR\lanxiu.exe",0'
  WriteRegStr SHCTX "${VERB}" "MultiSelectModel" "Player"
  WriteRegStr SHCTX "${VERB}\command" "" '"$INSTDIR\lanxiu.exe" -- "%1"'
!macroend

Section "Install"
  SetOutPath "$INSTDIR"
  File /r "${SOURCE}\*.*"
  ; The marker of an installed copy: the program never writes into its own folder, also
  ; when an administrator runs it.
  File "/oname=installed" "${MARKER}"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateShortcut "$SMPROGRAMS\${NAME}.lnk" "$INSTDIR\lanxiu.exe"
  WriteRegStr SHCTX "${KEY}" "DisplayName" "${NAME}"
  WriteRegStr SHCTX "${KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr SHCTX "${KEY}" "DisplayIcon" "$INSTDIR\lanxiu.exe"
  WriteRegStr SHCTX "${KEY}" "Publisher" "Lanxiu"
  WriteRegStr SHCTX "${KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr SHCTX "${KEY}" "InstallMode" "$MultiUser.InstallMode"
  ; The program's own help page, the one that its window shows.
  WriteRegStr SHCTX "${KEY}" "URLInfoAbout" "$INSTDIR\home.html"
  WriteRegStr SHCTX "${KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr SHCTX "${KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD SHCTX "${KEY}" "NoModify" 1
  WriteRegDWORD SHCTX "${KEY}" "NoRepair" 1
  ; In KiB, as Programs and Features reads it.
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  IntFmt $0 "0x%08X" $0
  WriteRegDWORD SHCTX "${KEY}" "EstimatedSize" "$0"
  ; Explorer's entry on files and folders, in the scope of the installation (all users,
  ; or the current user's classes): the same keys as `lanxiu.exe --add-explorer-entries`.
  ; "--" first: a chosen name that begins with "-" is a path all the same. Several chosen
  ; files start the program with all of them where Explorer does so (Player), and the
  ; running program gathers the rest.
  !insertmacro WriteExplorerVerb "Software\Classes\*\shell\Lanxiu"
  !insertmacro WriteExplorerVerb "Software\Classes\Directory\shell\Lanxiu"
SectionEnd

; The users' own settings (%APPDATA%\lanxiu) and results (Documents\岚岫加密) are theirs
; and stay; so do folders that are still locked, which only the program or a rename by
; hand unlocks.
; Only what the installer put there goes: the user may have chosen a folder that holds
; other files, and those must survive.
Section "Uninstall"
  Delete "$SMPROGRAMS\${NAME}.lnk"
  Delete "$DESKTOP\${NAME}.lnk"
  Delete "$INSTDIR\lanxiu.exe"
  Delete "$INSTDIR\lanxiu-file.exe"
  Delete "$INSTDIR\home.html"
  Delete "$INSTDIR\README.txt"
  Delete "$INSTDIR\LICENSE.txt"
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
  DeleteRegKey SHCTX "${KEY}"
  DeleteRegKey SHCTX "Software\Classes\*\shell\Lanxiu"
  DeleteRegKey SHCTX "Software\Classes\Directory\shell\Lanxiu"
SectionEnd
