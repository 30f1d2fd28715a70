<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>QVBaseScene</name>
    <message>
        <source>Detect the equipment without accepting</source>
        <translation>未发现可接收投屏的设备</translation>
    </message>
    <message>
        <source>Please try the following:</source>
        <translation>请尝试以下操作：</translation>
    </message>
    <message>
        <source>1,Check whether the sender and receiver are connected in the same WIFI 
2,Adjust the receiver equipment to the waiting page, or adjust &quot;can be found long-term&quot; to open</source>
        <translation>1、确认发送端与接收端连接在同一个 WIFI 下
2、将接收端设备切换到等待页面，或打开“可长期被投屏”</translation>
    </message>
    <message>
        <source>Network has been disconnected, please connect to the Internet and try again!</source>
        <translation>网络已断开，请连接网络后重试！</translation>
    </message>
</context>
<context>
    <name>QVReceiverConverItem</name>
    <message>
        <source>Receiving...</source>
        <translation>接收中...</translation>
    </message>
</context>
<context>
    <name>QVReceiverItem</name>
    <message>
        <source>Start Projection</source>
        <translation>开始投屏</translation>
    </message>
    <message>
        <source>Disconnect Projection</source>
        <translation>断开投屏</translation>
    </message>
    <message>
        <source>%1x%2</source>
        <translation>%1x%2</translation>
    </message>
</context>
<context>
    <name>QVSenderPanelItem</name>
    <message>
        <source>Choose the device to be projected, click &quot;start projection&quot;</source>
        <translation>选择要投屏的设备，点击“开始投屏”</translation>
    </message>
</context>
</TS>
