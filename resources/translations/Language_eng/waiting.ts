<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name>QGraphicsScene</name>
    <message>
        <source>Waiting to be projected...</source>
        <translation>Waiting to be projected...</translation>
    </message>
    <message>
        <source>Cannot receive: ports in use</source>
        <translation>Cannot receive: ports in use</translation>
    </message>
    <message>
        <source>Download : %1</source>
        <translation>Download : %1</translation>
    </message>
    <message>
        <source>Scan DownLoad</source>
        <translation>Scan DownLoad</translation>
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
        <translation>Resolution : </translation>
    </message>
    <message>
        <source>IP : </source>
        <translation>IP : </translation>
    </message>
    <message>
        <source>TID : </source>
        <translation>TID : </translation>
    </message>
</context>
<context>
    <name>QVWaitingInfoitem</name>
    <message>
        <source>Can be long time projected</source>
        <translation>Can be long time projected</translation>
    </message>
</context>
</TS>
