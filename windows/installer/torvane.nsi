; The Windows installer: both programs, the simulated camera for rehearsals (not registered), the sample
; image, a Start-menu entry for the dialog, and an uninstaller. Built by the "packages" target:
;   makensis -DVERSION=0.1.0 -DSTAGE=<folder with the files> -DOUTFILE=<installer> torvane.nsi
; Silent: torvane-setup-VERSION.exe /S [/D=C:\Folder]   and   uninstall.exe /S
Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin

!include "MUI2.nsh"

Name "Torvane ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\Torvane"
InstallDirRegKey HKLM "Software\Torvane" "InstallDir"
BrandingText "Torvane ${VERSION}"
VIProductVersion "1.0.0.3"
VIAddVersionKey /LANG=1033 "ProductName" "Torvane"
VIAddVersionKey /LANG=1033 "FileDescription" "Torvane ${VERSION} setup"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "LegalCopyright" "Copyright (C) the Torvane developers"

!define MUI_ICON "${STAGE}\torvane.ico"
!define MUI_UNICON "${STAGE}\torvane.ico"
!define MUI_FINISHPAGE_RUN "$INSTDIR\torvane-gui.exe"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"
!insertmacro MUI_LANGUAGE "SimpChinese"

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Torvane"

Section "Torvane"
  SetRegView 64
  SetOutPath "$INSTDIR"
  File "${STAGE}\torvane.exe"
  File "${STAGE}\torvane-gui.exe"
  File "${STAGE}\torvane-simcam.dll"
  File "${STAGE}\sample.rom"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  SetShellVarContext all
  CreateDirectory "$SMPROGRAMS\Torvane"
  CreateShortcut "$SMPROGRAMS\Torvane\Torvane.lnk" "$INSTDIR\torvane-gui.exe"
  CreateShortcut "$SMPROGRAMS\Torvane\Uninstall Torvane.lnk" "$INSTDIR\uninstall.exe"

  WriteRegStr HKLM "Software\Torvane" "InstallDir" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "Torvane"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "The Torvane developers"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\torvane-gui.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
  SetRegView 64
  ; A rehearsal camera registered from this folder goes with it.
  ExecWait '"$SYSDIR\regsvr32.exe" /s /u "$INSTDIR\torvane-simcam.dll"'
  Delete "$INSTDIR\torvane.exe"
  Delete "$INSTDIR\torvane-gui.exe"
  Delete "$INSTDIR\torvane-simcam.dll"
  Delete "$INSTDIR\sample.rom"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"

  SetShellVarContext all
  Delete "$SMPROGRAMS\Torvane\Torvane.lnk"
  Delete "$SMPROGRAMS\Torvane\Uninstall Torvane.lnk"
  RMDir "$SMPROGRAMS\Torvane"

  DeleteRegKey HKLM "${UNINSTALL_KEY}"
  DeleteRegKey HKLM "Software\Torvane"
SectionEnd
