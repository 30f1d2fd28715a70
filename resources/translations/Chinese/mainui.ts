<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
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
        <translation>发送投屏</translation>
    </message>
    <message>
        <source>Setting</source>
        <translation>设置</translation>
    </message>
    <message>
        <source>Language</source>
        <translation>语言</translation>
    </message>
    <message>
        <source>About</source>
        <translation>关于</translation>
    </message>
    <message>
        <source>Has been projected to </source>
        <translation>已投屏到 </translation>
    </message>
    <message>
        <source>Current for wireless projection sender mode</source>
        <translation>当前为无线投屏发送模式</translation>
    </message>
    <message>
        <source>Current for wireless projection receiver mode</source>
        <translation>当前为无线投屏接收模式</translation>
    </message>
    <message>
        <source>Please Waiting...</source>
        <translation>请稍候...</translation>
    </message>
    <message>
        <source>Please Wait!</source>
        <translation>请稍候！</translation>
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
        <translation>正在显示</translation>
    </message>
</context>
</TS>
