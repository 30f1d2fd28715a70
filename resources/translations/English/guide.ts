<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name>QVGuideBottomItem</name>
    <message>
        <source>%1, the Most Powerful Projection Software!</source>
        <translation>%1, the Most Powerful Projection Software!</translation>
    </message>
    <message>
        <source>Quorvel, the Most Powerful Projection Software!</source>
        <translation>Quorvel, the Most Powerful Projection Software!</translation>
    </message>
</context>
<context>
    <name>QvUserHelpingSender</name>
    <message>
        <source>Switch to &quot;Sender&quot;</source>
        <translation>Switch to &quot;Sender&quot;</translation>
    </message>
</context>
<context>
    <name>QvUserHelpingReceiver</name>
    <message>
        <source>Switch to &quot;Receiver&quot;</source>
        <translation>Switch to &quot;Receiver&quot;</translation>
    </message>
</context>
<context>
    <name>QvUserHelpingStartProjection</name>
    <message>
        <source>Starting Projection</source>
        <translation>Starting Projection</translation>
    </message>
    <message>
        <source>Click &quot;Start projection&quot; to share the screen on the device</source>
        <translation>Click &quot;Start projection&quot; to share the screen on the device</translation>
    </message>
</context>
<context>
    <name>QvUserHelpingUserInstructions</name>
    <message>
        <source>User instructions</source>
        <translation>User instructions</translation>
    </message>
    <message>
        <source>1, The use of Kelvaro projection requires at least 2 devices, and are required to install a &quot;Kelvaro projection&quot; software (MAC, win, Android, IOS four platform)</source>
        <translation>1, The use of Kelvaro projection requires at least 2 devices, and are required to install a &quot;Kelvaro projection&quot; software (MAC, win, Android, IOS four platform)</translation>
    </message>
    <message>
        <source>2, Two devices are required to connect with the same WiFi;</source>
        <translation>2, Two devices are required to connect with the same WiFi;</translation>
    </message>
    <message>
        <source>Scan download Kelvaro projection</source>
        <translation>Scan download Kelvaro projection</translation>
    </message>
    <message>
        <source>Next</source>
        <translation>Next</translation>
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
        <translation>Unable to save the file %1: %2.</translation>
    </message>
    <message>
        <source>Download failed: %1.</source>
        <translation>Download failed: %1.</translation>
    </message>
    <message>
        <source>Redirect to %1 ?</source>
        <translation>Redirect to %1 ?</translation>
    </message>
    <message>
        <source>more than %1 bytes</source>
        <translation>more than %1 bytes</translation>
    </message>
    <message>
        <source>%1 of %2 bytes received</source>
        <translation>%1 of %2 bytes received</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>update</source>
        <translation>update</translation>
    </message>
</context>
</TS>
