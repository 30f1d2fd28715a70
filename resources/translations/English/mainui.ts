<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name>QVMainUI</name>
    <message>
        <source>Exit</source>
        <translation>Exit</translation>
    </message>
    <message>
        <source>Waiting</source>
        <translation>Waiting</translation>
    </message>
    <message>
        <source>Sending</source>
        <translation>Sending</translation>
    </message>
    <message>
        <source>Setting</source>
        <translation>Setting</translation>
    </message>
    <message>
        <source>Language</source>
        <translation>Language</translation>
    </message>
    <message>
        <source>About</source>
        <translation>About</translation>
    </message>
    <message>
        <source>Has been projected to </source>
        <translation>Has been projected to </translation>
    </message>
    <message>
        <source>Current for wireless projection sender mode</source>
        <translation>Current for wireless projection sender mode</translation>
    </message>
    <message>
        <source>Current for wireless projection receiver mode</source>
        <translation>Current for wireless projection receiver mode</translation>
    </message>
    <message>
        <source>Please Waiting...</source>
        <translation>Please Waiting...</translation>
    </message>
    <message>
        <source>Please Wait!</source>
        <translation>Please Wait!</translation>
    </message>
</context>
<context>
    <name>QVTitleBar</name>
    <message>
        <source>Back</source>
        <translation>Back</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>Displayed</source>
        <translation>Displayed</translation>
    </message>
</context>
</TS>
