<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name>QVQuitMessageBoxDialog</name>
    <message>
        <source>Dialog</source>
        <translation>Dialog</translation>
    </message>
    <message>
        <source>TextLabel</source>
        <translation>TextLabel</translation>
    </message>
    <message>
        <source>Yes</source>
        <translation>Yes</translation>
    </message>
    <message>
        <source>Ok</source>
        <translation>Ok</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>QVUnRootMessageBox</name>
    <message>
        <source>Information</source>
        <translation>Information</translation>
    </message>
    <message>
        <source>Your device does not get the root super authority, you can only share image or file at the current. Click &quot;projection album&quot;, Quorvel will access your photo album.</source>
        <translation>Your device does not get the root super authority, you can only share image or file at the current. Click &quot;projection album&quot;, Quorvel will access your photo album.</translation>
    </message>
    <message>
        <source>One-key root</source>
        <translation>One-key root</translation>
    </message>
    <message>
        <source>Projection album</source>
        <translation>Projection album</translation>
    </message>
</context>
<context>
    <name>ControlSettingBtn</name>
    <message>
        <source>Downloading in background</source>
        <translation>Downloading in background</translation>
    </message>
</context>
</TS>
