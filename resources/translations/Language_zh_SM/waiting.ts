<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>QGraphicsScene</name>
    <message>
        <source>Waiting to be projected...</source>
        <translation>等待投屏中...</translation>
    </message>
    <message>
        <source>Cannot receive: ports in use</source>
        <translation>无法接收：端口被占用</translation>
    </message>
    <message>
        <source>Download : %1</source>
        <translation>下载地址：%1</translation>
    </message>
    <message>
        <source>Scan DownLoad</source>
        <translation>扫码下载</translation>
    </message>
    <message>
        <source>%1x%2</source>
        <translation>%1x%2</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>Resolution : </source>
        <translation>分辨率：</translation>
    </message>
    <message>
        <source>IP : </source>
        <translation>IP：</translation>
    </message>
    <message>
        <source>TID : </source>
        <translation>TID：</translation>
    </message>
</context>
<context>
    <name>QVWaitingInfoitem</name>
    <message>
        <source>Can be long time projected</source>
        <translation>可长期被投屏</translation>
    </message>
</context>
</TS>
