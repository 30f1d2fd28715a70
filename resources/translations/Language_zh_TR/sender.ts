<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_TW">
<context>
    <name>QVBaseScene</name>
    <message>
        <source>Detect the equipment without accepting</source>
        <translation>未發現可接收投屏的裝置</translation>
    </message>
    <message>
        <source>Please try the following:</source>
        <translation>請嘗試以下操作：</translation>
    </message>
    <message>
        <source>1,Check whether the sender and receiver are connected in the same WIFI 
2,Adjust the receiver equipment to the waiting page, or adjust &quot;can be found long-term&quot; to open</source>
        <translation>1、確認發送端與接收端連接在同一個 WIFI 下
2、將接收端裝置切換到等待頁面，或開啟「可長期被投屏」</translation>
    </message>
    <message>
        <source>Network has been disconnected, please connect to the Internet and try again!</source>
        <translation>網路已斷開，請連接網路後重試！</translation>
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
        <translation>開始投屏</translation>
    </message>
    <message>
        <source>Disconnect Projection</source>
        <translation>斷開投屏</translation>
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
        <translation>選擇要投屏的裝置，點擊「開始投屏」</translation>
    </message>
</context>
</TS>
