<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_TW">
<context>
    <name>QVGuideBottomItem</name>
    <message>
        <source>%1, the Most Powerful Projection Software!</source>
        <translation>%1，最強大的投屏軟體！</translation>
    </message>
    <message>
        <source>Quorvel, the Most Powerful Projection Software!</source>
        <translation>Quorvel，最強大的投屏軟體！</translation>
    </message>
</context>
<context>
    <name>QvUserHelpingSender</name>
    <message>
        <source>Switch to &quot;Sender&quot;</source>
        <translation>切換到「發送端」</translation>
    </message>
</context>
<context>
    <name>QvUserHelpingReceiver</name>
    <message>
        <source>Switch to &quot;Receiver&quot;</source>
        <translation>切換到「接收端」</translation>
    </message>
</context>
<context>
    <name>QvUserHelpingStartProjection</name>
    <message>
        <source>Starting Projection</source>
        <translation>開始投屏</translation>
    </message>
    <message>
        <source>Click &quot;Start projection&quot; to share the screen on the device</source>
        <translation>點擊「開始投屏」，即可將螢幕分享到該裝置上</translation>
    </message>
</context>
<context>
    <name>QvUserHelpingUserInstructions</name>
    <message>
        <source>User instructions</source>
        <translation>使用說明</translation>
    </message>
    <message>
        <source>1, The use of Kelvaro projection requires at least 2 devices, and are required to install a &quot;Kelvaro projection&quot; software (MAC, win, Android, IOS four platform)</source>
        <translation>1、使用Kelvaro投屏至少需要2台裝置，且均需安裝「Kelvaro投屏」軟體（MAC、win、Android、IOS四個平台）</translation>
    </message>
    <message>
        <source>2, Two devices are required to connect with the same WiFi;</source>
        <translation>2、兩台裝置需連接同一WiFi；</translation>
    </message>
    <message>
        <source>Scan download Kelvaro projection</source>
        <translation>掃碼下載Kelvaro投屏</translation>
    </message>
    <message>
        <source>Next</source>
        <translation>下一步</translation>
    </message>
</context>
<context>
    <name>Downloader</name>
    <message>
        <source>HTTP</source>
        <translation>HTTP</translation>
    </message>
    <message>
        <source>Unable to save the file %1: %2.</source>
        <translation>無法儲存檔案 %1：%2。</translation>
    </message>
    <message>
        <source>Download failed: %1.</source>
        <translation>下載失敗：%1。</translation>
    </message>
    <message>
        <source>Redirect to %1 ?</source>
        <translation>是否重新導向到 %1 ？</translation>
    </message>
    <message>
        <source>more than %1 bytes</source>
        <translation>超過 %1 位元組</translation>
    </message>
    <message>
        <source>%1 of %2 bytes received</source>
        <translation>僅收到 %1 / %2 位元組</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>update</source>
        <translation>更新</translation>
    </message>
</context>
</TS>
