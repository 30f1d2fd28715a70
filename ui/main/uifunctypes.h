#pragma once

// Integer codes that the pages, the main window and the coordinator pass to each
// other through signals and slots. The values are fixed, gaps included.

// Settings functions: switch rows of the settings page and the waiting page.
enum Func_Type {
    Func_AllowFound = 0,
    Func_Airplay = 1,
    Func_AllowControl = 2,
    Func_Boot = 3,
    Func_Min = 4,
    Func_Language = 5,
    Func_Update = 6,
    // 7 is not used
    Func_About = 8,
    Func_Exit = 9,
};

// The page the main window shows.
enum Page_Type {
    Page_Waiting = 0,
    Page_Sending = 1,
    Page_Setting = 2,
};

// Role and window buttons of the bottom bar.
enum BottomFunc_Type {
    BottomFunc_Minimize = 0,
    BottomFunc_SwitchRole = 1,
    BottomFunc_Setting = 2,
};

// Controls of the viewer window.
enum ViewerFunc_Type {
    ViewerFunc_Close = 0,
    ViewerFunc_RotateLeft = 1,
    ViewerFunc_RotateRight = 2,
};

// Actions on one receiver card.
enum SenderFunc_Type {
    SenderFunc_Projection = 0,
    SenderFunc_Stop = 1,
    SenderFunc_Rotate = 2,
    SenderFunc_Photo = 3,
};

// The three layouts of the title bar.
enum TitleBarType {
    TitleBar_Setting = 0,
    TitleBar_Sending = 1,
    TitleBar_Waiting = 2,
};
