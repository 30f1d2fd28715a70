<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>Mediator</name>
    <message>
        <source>You have exceeded the maximum number of receivers.</source>
        <translation>已超过接收端数量上限。</translation>
    </message>
    <message>
        <source>You're in view-only mode!</source>
        <translation>当前为仅观看模式！</translation>
    </message>
    <message>
        <source>New version is valid, update now?</source>
        <translation>发现新版本，是否立即更新？</translation>
    </message>
    <message>
        <source>tip</source>
        <translation>提示</translation>
    </message>
</context>
</TS>
