<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_TW">
<context>
    <name>QVSettingMainPanelItem</name>
    <message>
        <source>Auto</source>
        <translation>自動</translation>
    </message>
    <message>
        <source>The latest version</source>
        <translation>已是最新版本</translation>
    </message>
    <message>
        <source>Need To update</source>
        <translation>需要更新</translation>
    </message>
    <message>
        <source>Device name</source>
        <translation>裝置名稱</translation>
    </message>
    <message>
        <source>Can be long time projected</source>
        <translation>可長期被投屏</translation>
    </message>
    <message>
        <source>AirPlay projection</source>
        <translation>AirPlay 投屏</translation>
    </message>
    <message>
        <source>To be control</source>
        <translation>允許被控制</translation>
    </message>
    <message>
        <source>Boot automatically</source>
        <translation>開機自動啟動</translation>
    </message>
    <message>
        <source>Boot minimization</source>
        <translation>啟動時最小化</translation>
    </message>
    <message>
        <source>Multi language</source>
        <translation>多語言</translation>
    </message>
    <message>
        <source>Update</source>
        <translation>更新</translation>
    </message>
    <message>
        <source>About</source>
        <translation>關於</translation>
    </message>
    <message>
        <source>Help information</source>
        <translation>說明提示</translation>
    </message>
    <message>
        <source>Exit</source>
        <translation>退出</translation>
    </message>
    <message>
        <source>Send wireless projection mode</source>
        <translation>傳送無線投屏模式</translation>
    </message>
    <message>
        <source>Accept wireless projection mode</source>
        <translation>接收無線投屏模式</translation>
    </message>
    <message>
        <source>Priority mirror mode</source>
        <translation>優先鏡像模式</translation>
    </message>
    <message>
        <source>Priority projection albums mode</source>
        <translation>優先投射相簿模式</translation>
    </message>
</context>
<context>
    <name>QVSettingLanguagePanelItem</name>
    <message>
        <source>Auto</source>
        <translation>自動</translation>
    </message>
</context>
<context>
    <name>QVSettingAboutPanelItem</name>
    <message>
        <source>Copyright © %1</source>
        <translation>版權所有 © %1</translation>
    </message>
    <message>
        <source>Copyright © Varnholt Software</source>
        <translation>版權所有 © Varnholt Software</translation>
    </message>
    <message>
        <source>Evaluate</source>
        <translation>評價</translation>
    </message>
    <message>
        <source>Q&amp;A</source>
        <translation>常見問題</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>說明</translation>
    </message>
    <message>
        <source>Quorvel </source>
        <translation>Quorvel </translation>
    </message>
</context>
<context>
    <name>QVSettingQuestionAndAnswer</name>
    <message>
        <source>1. What platforms can I realize mutual projection by using %0?</source>
        <translation>1. 使用 %0 可以在哪些平台之間互相投屏？</translation>
    </message>
    <message>
        <source>2. Why the screen will constantly flicker when installing the Windows version of %0? </source>
        <translation>2. 安裝 Windows 版 %0 時，螢幕為什麼會不停閃爍？</translation>
    </message>
    <message>
        <source>3. When using the android phone projection, why some phones can project all of the contents of the phone, but others can only project the pictures of the album?</source>
        <translation>3. 使用安卓手機投屏時，為什麼有的手機可以投射全部內容，有的卻只能投射相簿裡的圖片？</translation>
    </message>
    <message>
        <source>4. Project by Android phone which has done the root, and open one application of the system after the successful projection , then the projection disconnected, that is why?</source>
        <translation>4. 已取得 root 權限的安卓手機投屏成功後，開啟一個系統應用程式，投屏就中斷了，這是為什麼？</translation>
    </message>
    <message>
        <source>5. My cell phone is very old, resolution is lower, and sometimes the interface will show wrong when use %0, why?</source>
        <translation>5. 我的手機比較舊、解析度較低，使用 %0 時介面有時顯示不正常，這是為什麼？</translation>
    </message>
    <message>
        <source>%0 currently support these frequently used platforms , like Windows, MAC, Android, and only need to install the corresponding package on the platform to realize mutual projection.</source>
        <translation>%0 目前支援 Windows、Mac、Android 等常用平台，只需在各平台上安裝對應的安裝套件即可互相投屏。</translation>
    </message>
    <message>
        <source>Our installation package will install a graphics card virtual drive ,which will increase the transmission efficiency of projection. And the flickering phenomenon shows according to the different hardware and system environment when installed, which belongs to the normal situation, and will not have any bad effects on the computer.</source>
        <translation>安裝套件會安裝一個虛擬顯示卡驅動程式，用來提高投屏的傳輸效率。安裝時是否閃爍取決於硬體和系統環境，屬於正常現象，不會對電腦造成任何不良影響。</translation>
    </message>
    <message>
        <source>For android phone below 5.0, your android phone need to have root access if you want to project the complete contents by it. It will automatically turn to %0 photo browsing interface when projection by the phone without root, but it can project the pictures opened by %1. For above android 5.0 system, you can project the complete contents even without root.</source>
        <translation>安卓 5.0 以下的手機需要 root 權限才能投射完整內容；未 root 的手機投屏時會自動進入 %0 的相簿瀏覽介面，可以投射用 %1 開啟的圖片。安卓 5.0 及以上的系統無需 root 即可投射完整內容。</translation>
    </message>
    <message>
        <source>The %0 projection needs to be attached to the background processing, when your phone with low configuration and small memory, the system will automatically stop some background processes and vacate the resources to the foreground application, thus the %1 will be killed by system. We recommend %2 be used above android phone with CPU1.5 G and memory 1 G.</source>
        <translation>%0 投屏需要在背景執行。手機配置較低、記憶體較小時，系統會自動結束一些背景程序，把資源讓給前景應用程式，%1 因此被系統結束。建議在 CPU 1.5 GHz、記憶體 1 GB 以上的安卓手機上使用 %2。</translation>
    </message>
    <message>
        <source>The minimum resolution %0 can support is 480x800, the display may appear the unreasonable situation if it less than the resolution.</source>
        <translation>%0 支援的最低解析度為 480x800，低於此解析度時介面可能顯示不正常。</translation>
    </message>
</context>
<context>
    <name>QVBaseScene</name>
    <message>
        <source>Setting</source>
        <translation>設定</translation>
    </message>
    <message>
        <source>About</source>
        <translation>關於</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>說明</translation>
    </message>
    <message>
        <source>Q&amp;A</source>
        <translation>常見問題</translation>
    </message>
</context>
</TS>
