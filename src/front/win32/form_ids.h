/* Resource and control identifiers of Form1, numbered in the form's declaration order
   (the timers are timer ids). Read by the resource compiler and by C++. */
#ifndef TREVLOMAX_APP_WIN32_FORM_IDS_H
#define TREVLOMAX_APP_WIN32_FORM_IDS_H

#define IDD_Form1 100

#define IDC_cbDrv 1001
#define IDC_pCtrl 1002
#define IDC_bbFlash 1003
#define IDC_Panel1 1004
#define IDT_Timer1 1005
#define IDC_eUpdate 1006
#define IDC_Label2 1007
#define IDC_ProgressBar1 1008
#define IDC_btnExit 1009
#define IDT_Timer2 1010
#define IDT_Timer3 1011
#define IDC_StatusBar1 1012
#define IDC_lblTransfer 1019

/* Hidden labels that only name the control after them for a screen reader, which takes the name
   of a control without a caption from the static control before it. */
#define IDC_cbDrvName 1021
#define IDC_ProgressBar1Name 1022
#define IDC_lblTransferName 1023
#define IDC_StatusBar1Name 1024

#endif
