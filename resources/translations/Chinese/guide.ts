<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>QVGuideBottomItem</name>
    <message>
        <source>%1, the Most Powerful Projection Software!</source>
        <translation>%1，最强大的投屏软件！</translation>
    </message>
    <message>
        <source>Quorvel, the Most Powerful Projection Software!</source>
        <translation>Quorvel，最强大的投屏软件！</translation>
    </message>
</context>
<context>
    <name>QvUserHelpingSender</name>
    <message>
        <source>Switch to &quot;Sender&quot;</source>
        <translation>切换到“发送端”</translation>
    </message>
</context>
<context>
    <name>QvUserHelpingReceiver</name>
    <message>
        <source>Switch to &quot;Receiver&quot;</source>
        <translation>切换到“接收端”</translation>
    </message>
</context>
<context>
    <name>QvUserHelpingStartProjection</name>
    <message>
        <source>Starting Projection</source>
        <translation>开始投屏</translation>
    </message>
    <message>
        <source>Click &quot;Start projection&quot; to share the screen on the device</source>
        <translation>点击“开始投屏”，即可将屏幕共享到该设备上</translation>
    </message>
</context>
<context>
    <name>QvUserHelpingUserInstructions</name>
    <message>
        <source>User instructions</source>
        <translation>使用说明</translation>
    </message>
    <message>
        <source>1, The use of Kelvaro projection requires at least 2 devices, and are required to install a &quot;Kelvaro projection&quot; software (MAC, win, Android, IOS four platform)</source>
        <translation>1、使用Kelvaro投屏至少需要2台设备，且均需安装“Kelvaro投屏”软件（MAC、win、Android、IOS四个平台）</translation>
    </message>
    <message>
        <source>2, Two devices are required to connect with the same WiFi;</source>
        <translation>2、两台设备需连接同一WiFi；</translation>
    </message>
    <message>
        <source>Scan download Kelvaro projection</source>
        <translation>扫码下载Kelvaro投屏</translation>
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
        <translation>无法保存文件 %1：%2。</translation>
    </message>
    <message>
        <source>Download failed: %1.</source>
        <translation>下载失败：%1。</translation>
    </message>
    <message>
        <source>Redirect to %1 ?</source>
        <translation>是否重定向到 %1 ？</translation>
    </message>
    <message>
        <source>more than %1 bytes</source>
        <translation>超过 %1 字节</translation>
    </message>
    <message>
        <source>%1 of %2 bytes received</source>
        <translation>仅收到 %1 / %2 字节</translation>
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
