; The Windows installer: per user, no elevation. Built by the CMake target
; `installer` (packaging/windows/CMakeLists.txt), which passes:
;   VERSION, PRODUCT, IDENTIFIER, PUBLISHER   from the built-in configuration
;   SHELL_EXE       the shell, installed as tamo.exe
;   SHORTCUT_TOOL   tamo-tool.exe, run from the installer's temporary folder to
;                   write the Start-menu shortcut with the toast identity
;   LOADER_DLL      the WebView2Loader.dll to install beside the shell, which
;                   asks it for the WebView2 runtime first: Microsoft's, from
;                   the WebView2 SDK, as Microsoft signed it (the test builds
;                   pass a stand-in's)
;   LOADER_LICENCE  optional: its licence notice, installed beside it as
;                   WebView2Loader.LICENSE.txt (Microsoft's terms ask a
;                   binary redistribution to carry it)
;   LICENCE_FILE, ICON_FILE, OUTFILE
;   SIGN_TOOL       optional: a program that signs the file it is given in
;                   place (tools/release/authenticode-sign); the uninstaller
;                   is signed before it goes in, the installer once written
;
; Switches (the shell's update hand-off passes /S or /P, /UPDATE, /R, /ARGS):
;   /S         silent            /P        progress only, no questions
;   /UPDATE    an update: no first-run pages, the install folder stays where
;              it is, the launch-at-login choice and the web profile are kept
;   /R         start the shell when done
;   /ARGS ...  the rest of the command line, as written, for the started shell
;   /D=FOLDER  install folder (last, and never together with /ARGS)
; Uninstaller: /S, and /REMOVEDATA to delete the web profile as well (kept
; otherwise).

Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user
ManifestDPIAware true
; The same inputs give the same installer: no file times in the data block
; (installed files get the time they are written, as an update's would).
SetDateSave off

!ifdef SIGN_TOOL
  ; Signed while the installer is built: the uninstaller as NSIS has made it,
  ; so that the copy WriteUninstaller writes carries a valid signature, and
  ; the finished installer. A failure stops the build.
  !uninstfinalize '"${SIGN_TOOL}" "%1"' = 0
  !finalize '"${SIGN_TOOL}" "%1"' = 0
!endif

!include "MUI2.nsh"
!include "LogicLib.nsh"
!include "FileFunc.nsh"

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${IDENTIFIER}"
!define SCHEME_KEY "Software\Classes\tamo"
!define RUN_KEY "Software\Microsoft\Windows\CurrentVersion\Run"
!define APPROVED_KEY "Software\Microsoft\Windows\CurrentVersion\Explorer\StartupApproved\Run"
; The single-instance mutex the running shell holds (win32_instance_channel.cpp).
!define SHELL_MUTEX "${IDENTIFIER}-sim"
; How long to wait for a running shell to end: 120 polls of 250 ms.
!ifndef SHELL_WAIT_POLLS
  !define SHELL_WAIT_POLLS 120
!endif

Name "${PRODUCT}"
OutFile "${OUTFILE}"
; A folder of its own under Programs; the web profile the shell keeps is
; <LocalAppData>\<identifier>, a sibling of Programs, so neither ever holds
; the other.
InstallDir "$LOCALAPPDATA\Programs\${PRODUCT}"
Icon "${ICON_FILE}"
UninstallIcon "${ICON_FILE}"
BrandingText "${PRODUCT} ${VERSION}"
ShowInstDetails show
ShowUninstDetails show

VIProductVersion "${VERSION_QUAD}"
VIAddVersionKey /LANG=1033 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "FileDescription" "${PRODUCT} installer"
VIAddVersionKey /LANG=1033 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=1033 "LegalCopyright" "${PUBLISHER}"

Var Silent
Var Passive
Var Update
Var Relaunch
Var RelaunchArgs
Var HasArgs
Var RemoveData

!define MUI_ICON "${ICON_FILE}"
!define MUI_UNICON "${ICON_FILE}"
!define MUI_ABORTWARNING
!define MUI_PAGE_CUSTOMFUNCTION_PRE SkipFirstRunPage
!insertmacro MUI_PAGE_LICENSE "${LICENCE_FILE}"
!define MUI_PAGE_CUSTOMFUNCTION_PRE SkipFirstRunPage
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_PAGE_CUSTOMFUNCTION_PRE SkipFinishPage
!define MUI_FINISHPAGE_RUN "$INSTDIR\tamo.exe"
!define MUI_FINISHPAGE_RUN_TEXT "Start ${PRODUCT}"
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

; ---------------------------------------------------------------------------
; The command line.
;
; NSIS reads switches anywhere on the command line before .onInit runs: a
; quoted relaunch argument such as  x" /D=C:\evil  (written "x\" /D=C:\evil"
; by the shell) would set the install folder, and one holding " /S " would
; make the run silent. So the switches are read again here from the process's
; own, unmodified command line, only up to /ARGS, and whatever NSIS took from
; the part after /ARGS is undone in .onInit.

; Reads GetCommandLineW(): sets $Silent, $Passive, $Update, $Relaunch,
; $HasArgs and $RelaunchArgs (the text after "/ARGS ", verbatim). NSIS
; strings hold 1024 characters (Debian's makensis): a longer command line
; reaches the started shell cut off.
Function ReadSwitches
  Push $0 ; the command line
  Push $1 ; position
  Push $2 ; length
  Push $3 ; character
  Push $4 ; token start
  Push $5 ; token
  StrCpy $Silent 0
  StrCpy $Passive 0
  StrCpy $Update 0
  StrCpy $Relaunch 0
  StrCpy $HasArgs 0
  StrCpy $RelaunchArgs ""
  System::Call 'kernel32::GetCommandLineW() w .r0'
  StrLen $2 $0
  StrCpy $1 0
  ; The program: quoted up to the next quote, or up to the first space.
  StrCpy $3 $0 1 0
  ${If} $3 == '"'
    IntOp $1 $1 + 1
    ${Do}
      ${IfThen} $1 >= $2 ${|} ${ExitDo} ${|}
      StrCpy $3 $0 1 $1
      IntOp $1 $1 + 1
      ${IfThen} $3 == '"' ${|} ${ExitDo} ${|}
    ${Loop}
  ${Else}
    ${Do}
      ${IfThen} $1 >= $2 ${|} ${ExitDo} ${|}
      StrCpy $3 $0 1 $1
      ${IfThen} $3 == " " ${|} ${ExitDo} ${|}
      IntOp $1 $1 + 1
    ${Loop}
  ${EndIf}
  ; Switches, one word each, up to /ARGS.
  ${Do}
    ${Do}
      ${IfThen} $1 >= $2 ${|} ${ExitDo} ${|}
      StrCpy $3 $0 1 $1
      ${If} $3 != " "
      ${AndIf} $3 != "$\t"
        ${ExitDo}
      ${EndIf}
      IntOp $1 $1 + 1
    ${Loop}
    ${IfThen} $1 >= $2 ${|} ${ExitDo} ${|}
    StrCpy $4 $1
    ${Do}
      ${IfThen} $1 >= $2 ${|} ${ExitDo} ${|}
      StrCpy $3 $0 1 $1
      ${If} $3 == " "
      ${OrIf} $3 == "$\t"
        ${ExitDo}
      ${EndIf}
      IntOp $1 $1 + 1
    ${Loop}
    IntOp $3 $1 - $4
    StrCpy $5 $0 $3 $4
    ${If} $5 S== "/ARGS"
      StrCpy $HasArgs 1
      ; Everything after the word, less the spaces that separate it.
      ${Do}
        ${IfThen} $1 >= $2 ${|} ${ExitDo} ${|}
        StrCpy $3 $0 1 $1
        ${If} $3 != " "
        ${AndIf} $3 != "$\t"
          ${ExitDo}
        ${EndIf}
        IntOp $1 $1 + 1
      ${Loop}
      StrCpy $RelaunchArgs $0 "" $1
      ${ExitDo}
    ${ElseIf} $5 S== "/S"
      StrCpy $Silent 1
    ${ElseIf} $5 S== "/P"
      StrCpy $Passive 1
    ${ElseIf} $5 S== "/UPDATE"
      StrCpy $Update 1
    ${ElseIf} $5 S== "/R"
      StrCpy $Relaunch 1
    ${EndIf}
  ${Loop}
  Pop $5
  Pop $4
  Pop $3
  Pop $2
  Pop $1
  Pop $0
FunctionEnd

Function .onInit
  SetShellVarContext current
  Call ReadSwitches
  ${If} $Silent == 1
    SetSilent silent
  ${Else}
    SetSilent normal
  ${EndIf}
  ${If} $Passive == 1
    SetAutoClose true
  ${EndIf}
  ; An update goes where the installed copy is, and so does any run that
  ; carries /ARGS: there a /D= can only have come from a relaunch argument.
  ${If} $Update == 1
  ${OrIf} $HasArgs == 1
    ReadRegStr $0 HKCU "${UNINSTALL_KEY}" "InstallLocation"
    ${If} $0 == ""
      StrCpy $0 "$LOCALAPPDATA\Programs\${PRODUCT}"
    ${EndIf}
    StrCpy $INSTDIR $0
  ${EndIf}
FunctionEnd

Function SkipFirstRunPage
  ${If} $Update == 1
  ${OrIf} $Passive == 1
    Abort
  ${EndIf}
FunctionEnd

Function SkipFinishPage
  ${If} $Update == 1
  ${OrIf} $Passive == 1
  ${OrIf} $Relaunch == 1
    Abort
  ${EndIf}
FunctionEnd

; Waits until no process holds the shell's single-instance mutex: the
; running shell (an update starts us as it ends) must be gone before its
; files are replaced or removed. Bounded; then the user may retry, and a
; silent run gives up with nothing changed.
!macro WAIT_FOR_SHELL un
Function ${un}WaitForShell
  Push $0
  Push $1
  StrCpy $1 0
  ${Do}
    System::Call 'kernel32::OpenMutexW(i 0x00100000, i 0, w "${SHELL_MUTEX}") p .r0'
    ${If} $0 P= 0
      ${ExitDo}
    ${EndIf}
    System::Call 'kernel32::CloseHandle(p r0)'
    ${If} $1 >= ${SHELL_WAIT_POLLS}
      MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION \
        "${PRODUCT} is still running.$\r$\n$\r$\nQuit it from its tray icon menu, then choose Retry." \
        /SD IDCANCEL IDRETRY +3
      SetErrorLevel 2
      Abort "${PRODUCT} is still running; nothing was changed."
      StrCpy $1 0
    ${EndIf}
    Sleep 250
    IntOp $1 $1 + 1
  ${Loop}
  Pop $1
  Pop $0
FunctionEnd
!macroend
!insertmacro WAIT_FOR_SHELL ""
!insertmacro WAIT_FOR_SHELL "un."

Section "Tamo"
  SetShellVarContext current
  DetailPrint "Waiting for ${PRODUCT} to end"
  Call WaitForShell

  SetOutPath "$INSTDIR"
  SetOverwrite on
  File "/oname=tamo.exe" "${SHELL_EXE}"
!ifdef LOADER_DLL
  File "/oname=WebView2Loader.dll" "${LOADER_DLL}"
!endif
!ifdef LOADER_LICENCE
  File "/oname=WebView2Loader.LICENSE.txt" "${LOADER_LICENCE}"
!endif
  File "/oname=LICENSE.txt" "${LICENCE_FILE}"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  ; The tamo: scheme, in the layout the shell's own scheme registration
  ; writes and checks (src/deeplink/scheme_registration.cpp).
  WriteRegStr HKCU "${SCHEME_KEY}" "" "URL:${IDENTIFIER} protocol"
  WriteRegStr HKCU "${SCHEME_KEY}" "URL Protocol" ""
  WriteRegStr HKCU "${SCHEME_KEY}\DefaultIcon" "" "$INSTDIR\tamo.exe,0"
  WriteRegStr HKCU "${SCHEME_KEY}\shell\open\command" "" '"$INSTDIR\tamo.exe" "%1"'

  ; The Start-menu shortcut with the toast identity. The helper (and the
  ; console host the system gives it) runs in the temporary folder: a
  ; process whose current folder is the install folder keeps that folder
  ; from being removed, even for a moment after it ends.
  InitPluginsDir
  SetOutPath "$PLUGINSDIR"
  File "/oname=$PLUGINSDIR\tamo-tool.exe" "${SHORTCUT_TOOL}"
  nsExec::ExecToLog '"$PLUGINSDIR\tamo-tool.exe" shortcut --link "$SMPROGRAMS\${PRODUCT}.lnk" --target "$INSTDIR\tamo.exe" --app-id "${IDENTIFIER}"'
  Pop $0
  ${If} $0 != 0
    DetailPrint "The Start-menu shortcut could not be written ($0)"
    SetErrorLevel 3
  ${EndIf}
  Delete "$PLUGINSDIR\tamo-tool.exe"
  SetOutPath "$INSTDIR"

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\tamo.exe,0"
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0

  ; The launch-at-login value (the shell's own, written only when the user
  ; asks) and the web profile are never touched here, so an update keeps both.

  ${If} $Relaunch == 1
    ; The shell gets the same arguments it was started with, as written.
    Exec '"$INSTDIR\tamo.exe" $RelaunchArgs'
  ${EndIf}
SectionEnd

; ---------------------------------------------------------------------------
; The uninstaller.

Function un.onInit
  SetShellVarContext current
  ${GetParameters} $0
  StrCpy $RemoveData 0
  ${GetOptions} $0 "/REMOVEDATA" $1
  ${IfNot} ${Errors}
    StrCpy $RemoveData 1
  ${EndIf}
FunctionEnd

Section "Uninstall"
  SetShellVarContext current
  DetailPrint "Waiting for ${PRODUCT} to end"
  Call un.WaitForShell

  Delete "$SMPROGRAMS\${PRODUCT}.lnk"
  DeleteRegKey HKCU "${SCHEME_KEY}"
  DeleteRegValue HKCU "${RUN_KEY}" "${PRODUCT}"
  DeleteRegValue HKCU "${APPROVED_KEY}" "${PRODUCT}"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"

  Delete "$INSTDIR\tamo.exe"
  Delete "$INSTDIR\WebView2Loader.dll"
  Delete "$INSTDIR\WebView2Loader.LICENSE.txt"
  Delete "$INSTDIR\LICENSE.txt"
  Delete "$INSTDIR\uninstall.exe"
  ; Only when empty: anything else in it is not ours to delete.
  RMDir "$INSTDIR"

  ; The web profile (sign-in, chats cached by the page) stays unless asked.
  ${If} $RemoveData == 1
    RMDir /r "$LOCALAPPDATA\${IDENTIFIER}"
  ${EndIf}
SectionEnd
