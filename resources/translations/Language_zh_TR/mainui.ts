<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_TW">
<context>
    <name>QVMainUI</name>
    <message>
        <source>Exit</source>
        <translation>退出</translation>
    </message>
    <message>
        <source>Waiting</source>
        <translation>等待投屏</translation>
    </message>
    <message>
        <source>Sending</source>
        <translation>發送投屏</translation>
    </message>
    <message>
        <source>Setting</source>
        <translation>設定</translation>
    </message>
    <message>
        <source>Language</source>
        <translation>語言</translation>
    </message>
    <message>
        <source>About</source>
        <translation>關於</translation>
    </message>
    <message>
        <source>Has been projected to </source>
        <translation>已投屏到 </translation>
    </message>
    <message>
        <source>Current for wireless projection sender mode</source>
        <translation>當前為無線投屏發送模式</translation>
    </message>
    <message>
        <source>Current for wireless projection receiver mode</source>
        <translation>當前為無線投屏接收模式</translation>
    </message>
    <message>
        <source>Please Waiting...</source>
        <translation>請稍候...</translation>
    </message>
    <message>
        <source>Please Wait!</source>
        <translation>請稍候！</translation>
    </message>
</context>
<context>
    <name>QVTitleBar</name>
    <message>
        <source>Back</source>
        <translation>返回</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>Displayed</source>
        <translation>正在顯示</translation>
    </message>
</context>
</TS>
