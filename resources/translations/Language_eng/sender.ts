<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name>QVBaseScene</name>
    <message>
        <source>Detect the equipment without accepting</source>
        <translation>Detect the equipment without accepting</translation>
    </message>
    <message>
        <source>Please try the following:</source>
        <translation>Please try the following:</translation>
    </message>
    <message>
        <source>1,Check whether the sender and receiver are connected in the same WIFI 
2,Adjust the receiver equipment to the waiting page, or adjust &quot;can be found long-term&quot; to open</source>
        <translation>1,Check whether the sender and receiver are connected in the same WIFI 
2,Adjust the receiver equipment to the waiting page, or adjust &quot;Can be long time projected&quot; to open</translation>
    </message>
    <message>
        <source>Network has been disconnected, please connect to the Internet and try again!</source>
        <translation>Network has been disconnected, please connect to the Internet and try again!</translation>
    </message>
</context>
<context>
    <name>QVReceiverConverItem</name>
    <message>
        <source>Receiving...</source>
        <translation>Receiving...</translation>
    </message>
</context>
<context>
    <name>QVReceiverItem</name>
    <message>
        <source>Start Projection</source>
        <translation>Start Projection</translation>
    </message>
    <message>
        <source>Disconnect Projection</source>
        <translation>Disconnect Projection</translation>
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
        <translation>Choose the device to be projected, click &quot;start projection&quot;</translation>
    </message>
</context>
</TS>
