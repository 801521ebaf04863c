; Kobu's installer, in English and Hebrew. It installs for the user who runs it, with no administrator rights, into
; %LOCALAPPDATA%\Programs\Kobu, or with /ALLUSERS (run as administrator) for every user into Program Files:
; kobu.exe, kobu-convert.exe, the page and the read-me in one folder; a Start menu entry for the page and one for
; the read-me; "Convert with Kobu" on .twl files in Explorer; kobu on the PATH when asked (the component, or /PATH
; with /S); and an uninstaller in Settings > Apps that removes every file and registry entry the installer made.
; An earlier Kobu of the same kind (for the user, or for all) is removed first, so that an install over it replaces
; it whole; its choice of the PATH is kept.
;
; make-installer.cmake defines VERSION, STAGE (the package's files), INSTALL_FILES and REMOVE_FILES (the lines that
; install and remove exactly those files) and OUTPUT.

Unicode true
Target amd64-unicode
RequestExecutionLevel user
ManifestDPIAware true
SetCompressor /SOLID lzma

!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh
!include WinMessages.nsh

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Kobu"
!define ASSOCIATIONS_KEY "Software\Classes\SystemFileAssociations"
!define VERB_KEY "${ASSOCIATIONS_KEY}\.twl\shell\Kobu.Convert"
!define USER_ENVIRONMENT "Environment"
!define MACHINE_ENVIRONMENT "SYSTEM\CurrentControlSet\Control\Session Manager\Environment"
!define PUBLISHER "The Kobu developers"
; The Start menu entries' names in both languages: the uninstaller removes either.
!define PAGE_ENTRY_ENGLISH "Kobu — TWL to GPX in the browser"
!define PAGE_ENTRY_HEBREW "Kobu — מ־TWL ל־GPX בדפדפן"
!define README_ENTRY_ENGLISH "Kobu read-me"
!define README_ENTRY_HEBREW "Kobu — הוראות (באנגלית)"

Name "Kobu ${VERSION}"
OutFile "${OUTPUT}"
BrandingText "Kobu ${VERSION}"
ShowInstDetails show
ShowUninstDetails show

VIProductVersion "${VERSION}.0.0"
VIAddVersionKey /LANG=1033 ProductName "Kobu"
VIAddVersionKey /LANG=1033 ProductVersion "${VERSION}"
VIAddVersionKey /LANG=1033 CompanyName "${PUBLISHER}"
VIAddVersionKey /LANG=1033 FileDescription "Kobu ${VERSION} setup"
VIAddVersionKey /LANG=1033 FileVersion "${VERSION}"
VIAddVersionKey /LANG=1033 LegalCopyright "MIT License, ${PUBLISHER}"

Var AllUsers ; 1 for every user (/ALLUSERS), 0 for the user who runs it
Var EnvironmentKey ; where that PATH is kept, under SHCTX

!define MUI_ABORTWARNING
!insertmacro MUI_PAGE_LICENSE "${STAGE}/LICENSE.txt"
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_RUN
!define MUI_FINISHPAGE_RUN_TEXT "$(OpenThePage)"
!define MUI_FINISHPAGE_RUN_FUNCTION OpenThePage
!define MUI_FINISHPAGE_SHOWREADME "$INSTDIR\README.txt"
!define MUI_FINISHPAGE_SHOWREADME_NOTCHECKED
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "English"
!insertmacro MUI_LANGUAGE "Hebrew"
!insertmacro MUI_RESERVEFILE_LANGDLL

LangString KobuSection ${LANG_ENGLISH} "Kobu"
LangString KobuSection ${LANG_HEBREW} "Kobu"
LangString KobuSectionText ${LANG_ENGLISH} "kobu.exe, the page and the read-me, their Start menu entries, and $\"Convert with Kobu$\" on .twl files in Explorer."
LangString KobuSectionText ${LANG_HEBREW} "kobu.exe, הדף וההוראות, הקיצורים שלהם בתפריט התחל, ו־$\"המרה עם Kobu$\" על קובצי ‎.twl בסייר."
LangString PathSection ${LANG_ENGLISH} "kobu on the PATH"
LangString PathSection ${LANG_HEBREW} "kobu בנתיב החיפוש (PATH)"
LangString PathSectionText ${LANG_ENGLISH} "Adds Kobu's folder to your PATH, so that kobu runs from a command prompt or PowerShell in any folder."
LangString PathSectionText ${LANG_HEBREW} "מוסיף את התיקייה של Kobu לנתיב החיפוש (PATH), כך ש־kobu ירוץ משורת הפקודה או מ־PowerShell בכל תיקייה."
LangString Verb ${LANG_ENGLISH} "Convert with Kobu"
LangString Verb ${LANG_HEBREW} "המרה עם Kobu"
LangString PageEntry ${LANG_ENGLISH} "${PAGE_ENTRY_ENGLISH}"
LangString PageEntry ${LANG_HEBREW} "${PAGE_ENTRY_HEBREW}"
LangString ReadmeEntry ${LANG_ENGLISH} "${README_ENTRY_ENGLISH}"
LangString ReadmeEntry ${LANG_HEBREW} "${README_ENTRY_HEBREW}"
LangString OpenThePage ${LANG_ENGLISH} "Open Kobu's page"
LangString OpenThePage ${LANG_HEBREW} "פתיחת הדף של Kobu"
LangString NeedsAdministrator ${LANG_ENGLISH} "Installing Kobu for all users needs administrator rights: run the installer as administrator, or without /ALLUSERS to install it for yourself."
LangString NeedsAdministrator ${LANG_HEBREW} "התקנת Kobu לכל המשתמשים דורשת הרשאות מנהל: הפעילו את תוכנית ההתקנה כמנהל, או בלי ‎/ALLUSERS כדי להתקין רק עבורכם."
LangString RemovingEarlier ${LANG_ENGLISH} "Removing the earlier Kobu from $0"
LangString RemovingEarlier ${LANG_HEBREW} "מסיר את Kobu הקודם מ־$0"
LangString PathTooLong ${LANG_ENGLISH} "Your PATH is longer than this installer can edit without cutting it, so it was left as it was. To run kobu from any folder, add $INSTDIR to it by hand."
LangString PathTooLong ${LANG_HEBREW} "נתיב החיפוש (PATH) שלכם ארוך מכדי שתוכנית ההתקנה תערוך אותו בלי לקצץ אותו, ולכן הוא נשאר כפי שהיה. כדי להריץ את kobu מכל תיקייה, הוסיפו אליו ידנית את $INSTDIR."
LangString PathLeft ${LANG_ENGLISH} "Your PATH is longer than this uninstaller can edit without cutting it, so it was left as it was: remove $INSTDIR from it by hand."
LangString PathLeft ${LANG_HEBREW} "נתיב החיפוש (PATH) שלכם ארוך מכדי שתוכנית ההסרה תערוך אותו בלי לקצץ אותו, ולכן הוא נשאר כפי שהיה: הסירו ממנו ידנית את $INSTDIR."

; For the user (the default) or for all users (/ALLUSERS): the shell folders and registry root (SHCTX) of that
; choice, and where its PATH is kept. Quits when all users are asked for without administrator rights.
!macro ModeFunction UN
Function ${UN}ReadMode
  ${GetParameters} $R0
  ClearErrors
  ${GetOptions} $R0 "/ALLUSERS" $R1
  ${If} ${Errors}
    StrCpy $AllUsers 0
    SetShellVarContext current
    StrCpy $EnvironmentKey "${USER_ENVIRONMENT}"
  ${Else}
    StrCpy $AllUsers 1
    SetShellVarContext all
    StrCpy $EnvironmentKey "${MACHINE_ENVIRONMENT}"
    UserInfo::GetAccountType
    Pop $R1
    ${If} $R1 != "Admin"
      MessageBox MB_ICONSTOP|MB_OK "$(NeedsAdministrator)" /SD IDOK
      SetErrorLevel 740 ; ERROR_ELEVATION_REQUIRED
      Quit
    ${EndIf}
  ${EndIf}
FunctionEnd
!macroend
!insertmacro ModeFunction ""
!insertmacro ModeFunction "un."

; The PATH, read and taken apart by both the installer and the uninstaller. An installer's strings hold
; ${NSIS_MAX_STRLEN} characters: a longer PATH cannot be read whole, and is then left as it is rather than cut.
!macro PathFunctions UN
; The PATH in $R0, and in $R1 "read", "none" (no PATH of this kind yet) or "too long".
Function ${UN}ReadPath
  ClearErrors
  ReadRegStr $R0 SHCTX $EnvironmentKey "Path"
  ${IfNot} ${Errors}
    StrCpy $R1 "read"
    Return
  ${EndIf}
  ; The read fails when there is no such value and when the value does not fit: look for its name.
  StrCpy $R0 ""
  StrCpy $R1 "none"
  StrCpy $R2 0
  ${Do}
    ClearErrors
    EnumRegValue $R3 SHCTX $EnvironmentKey $R2
    ${If} ${Errors}
    ${OrIf} $R3 == ""
      ${Break}
    ${EndIf}
    ${If} $R3 == "Path" ; value names, like paths, are compared without regard to case
      StrCpy $R1 "too long"
      ${Break}
    ${EndIf}
    IntOp $R2 $R2 + 1
  ${Loop}
FunctionEnd

; $R0 without the entries that are Kobu's folder (with or without a last backslash), in $R4, every other entry and
; separator kept as it was; in $R5 how many entries were Kobu's.
Function ${UN}PathWithoutKobu
  StrCpy $R4 "" ; the entries kept, joined
  StrCpy $R5 0
  StrCpy $R6 "" ; the entry being read
  StrCpy $R7 0 ; the position read
  StrCpy $R9 0 ; how many entries were kept
  StrLen $R8 $R0
  ${Do}
    StrCpy $R3 $R0 1 $R7
    ${If} $R7 >= $R8
    ${OrIf} $R3 == ";"
      ${If} $R6 == $INSTDIR
      ${OrIf} $R6 == "$INSTDIR\"
        IntOp $R5 $R5 + 1
      ${Else}
        ${If} $R9 > 0
          StrCpy $R4 "$R4;"
        ${EndIf}
        StrCpy $R4 "$R4$R6"
        IntOp $R9 $R9 + 1
      ${EndIf}
      StrCpy $R6 ""
      ${If} $R7 >= $R8
        ${Break}
      ${EndIf}
    ${Else}
      StrCpy $R6 "$R6$R3"
    ${EndIf}
    IntOp $R7 $R7 + 1
  ${Loop}
FunctionEnd

Function ${UN}AnnounceEnvironment
  SendMessage ${HWND_BROADCAST} ${WM_SETTINGCHANGE} 0 "STR:Environment" /TIMEOUT=5000
FunctionEnd
!macroend
!insertmacro PathFunctions ""
!insertmacro PathFunctions "un."

; Kobu's folder at the end of the PATH, kept as REG_EXPAND_SZ so that entries such as %USERPROFILE%\bin still work.
Function AddToPath
  Call ReadPath
  ${If} $R1 == "too long"
    MessageBox MB_ICONEXCLAMATION|MB_OK "$(PathTooLong)" /SD IDOK
    DetailPrint "$(PathTooLong)"
    Return
  ${EndIf}
  Call PathWithoutKobu
  ${If} $R5 > 0
    Return ; there already
  ${EndIf}
  StrLen $R2 $R0
  StrLen $R3 $INSTDIR
  IntOp $R2 $R2 + $R3
  IntOp $R2 $R2 + 1
  ${If} $R2 >= ${NSIS_MAX_STRLEN}
    MessageBox MB_ICONEXCLAMATION|MB_OK "$(PathTooLong)" /SD IDOK
    DetailPrint "$(PathTooLong)"
    Return
  ${EndIf}
  StrCpy $R3 $R0 1 -1
  ${If} $R0 == ""
  ${OrIf} $R3 == ";"
    StrCpy $R2 "$R0$INSTDIR"
  ${Else}
    StrCpy $R2 "$R0;$INSTDIR"
  ${EndIf}
  WriteRegExpandStr SHCTX $EnvironmentKey "Path" $R2
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "KobuOnPath" 1
  Call AnnounceEnvironment
FunctionEnd

Function un.RemoveFromPath
  Call un.ReadPath
  ${If} $R1 == "too long"
    DetailPrint "$(PathLeft)"
    Return
  ${ElseIf} $R1 == "none"
    Return
  ${EndIf}
  Call un.PathWithoutKobu
  ${If} $R5 == 0
    Return
  ${EndIf}
  ${If} $R4 == ""
    DeleteRegValue SHCTX $EnvironmentKey "Path"
  ${Else}
    WriteRegExpandStr SHCTX $EnvironmentKey "Path" $R4
  ${EndIf}
  Call un.AnnounceEnvironment
FunctionEnd

; An earlier Kobu of the same kind, wherever it was installed, removed by its own uninstaller, run in its folder
; (_?=) so that the installer waits for it.
Function RemoveEarlier
  ReadRegStr $0 SHCTX "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $0 == ""
  ${OrIfNot} ${FileExists} "$0\uninstall.exe"
    Return
  ${EndIf}
  DetailPrint "$(RemovingEarlier)"
  ${If} $AllUsers == 1
    ExecWait '"$0\uninstall.exe" /S /ALLUSERS _?=$0'
  ${Else}
    ExecWait '"$0\uninstall.exe" /S _?=$0'
  ${EndIf}
  Delete "$0\uninstall.exe"
  RMDir "$0"
FunctionEnd

Function OpenThePage
  ExecShell "open" "$INSTDIR\page\kobu.html"
FunctionEnd

Section "$(KobuSection)" KobuSection
  SectionIn RO
  Call RemoveEarlier

  !include "${INSTALL_FILES}"
  SetOutPath "$INSTDIR"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  CreateDirectory "$SMPROGRAMS\Kobu"
  CreateShortcut "$SMPROGRAMS\Kobu\$(PageEntry).lnk" "$INSTDIR\page\kobu.html"
  CreateShortcut "$SMPROGRAMS\Kobu\$(ReadmeEntry).lnk" "$INSTDIR\README.txt"

  ; A verb of its own on every .twl file, beside whatever program opens them.
  WriteRegStr SHCTX "${VERB_KEY}" "" "$(Verb)"
  WriteRegStr SHCTX "${VERB_KEY}\command" "" '"$INSTDIR\kobu-convert.exe" "%1"'

  ${If} $AllUsers == 1
    StrCpy $0 '"$INSTDIR\uninstall.exe" /ALLUSERS'
  ${Else}
    StrCpy $0 '"$INSTDIR\uninstall.exe"'
  ${EndIf}
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayName" "Kobu"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\kobu.exe"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "UninstallString" "$0"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "QuietUninstallString" "$0 /S"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "Installer Language" "$LANGUAGE"
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $1 $2 $3
  IntFmt $1 "0x%08X" $1
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "EstimatedSize" $1
SectionEnd

Section /o "$(PathSection)" PathSection
  Call AddToPath
SectionEnd

!insertmacro MUI_FUNCTION_DESCRIPTION_BEGIN
  !insertmacro MUI_DESCRIPTION_TEXT ${KobuSection} "$(KobuSectionText)"
  !insertmacro MUI_DESCRIPTION_TEXT ${PathSection} "$(PathSectionText)"
!insertmacro MUI_FUNCTION_DESCRIPTION_END

Function .onInit
  Call ReadMode
  ${If} $INSTDIR == "" ; no /D=
    ${If} $AllUsers == 1
      StrCpy $INSTDIR "$PROGRAMFILES64\Kobu"
    ${Else}
      StrCpy $INSTDIR "$LOCALAPPDATA\Programs\Kobu"
    ${EndIf}
  ${EndIf}
  ; The PATH: when asked (/PATH), or when the Kobu this replaces had it.
  ReadRegDWORD $0 SHCTX "${UNINSTALL_KEY}" "KobuOnPath"
  ${GetParameters} $R0
  ClearErrors
  ${GetOptions} $R0 "/PATH" $R1
  ${IfNot} ${Errors}
    StrCpy $0 1
  ${EndIf}
  ${If} $0 == 1
    SectionSetFlags ${PathSection} ${SF_SELECTED}
  ${EndIf}
  ReadRegStr $0 SHCTX "${UNINSTALL_KEY}" "Installer Language"
  ${If} $0 != ""
    StrCpy $LANGUAGE $0
  ${EndIf}
  !insertmacro MUI_LANGDLL_DISPLAY
FunctionEnd

Function un.onInit
  Call un.ReadMode
  ReadRegStr $0 SHCTX "${UNINSTALL_KEY}" "Installer Language"
  ${If} $0 != ""
    StrCpy $LANGUAGE $0
  ${EndIf}
FunctionEnd

Section "Uninstall"
  Call un.RemoveFromPath
  !include "${REMOVE_FILES}"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"

  Delete "$SMPROGRAMS\Kobu\${PAGE_ENTRY_ENGLISH}.lnk"
  Delete "$SMPROGRAMS\Kobu\${PAGE_ENTRY_HEBREW}.lnk"
  Delete "$SMPROGRAMS\Kobu\${README_ENTRY_ENGLISH}.lnk"
  Delete "$SMPROGRAMS\Kobu\${README_ENTRY_HEBREW}.lnk"
  RMDir "$SMPROGRAMS\Kobu"

  DeleteRegKey SHCTX "${VERB_KEY}"
  DeleteRegKey /ifempty SHCTX "${ASSOCIATIONS_KEY}\.twl\shell"
  DeleteRegKey /ifempty SHCTX "${ASSOCIATIONS_KEY}\.twl"
  DeleteRegKey /ifempty SHCTX "${ASSOCIATIONS_KEY}"
  DeleteRegKey SHCTX "${UNINSTALL_KEY}"
SectionEnd
