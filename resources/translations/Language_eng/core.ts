<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name>Mediator</name>
    <message>
        <source>You have exceeded the maximum number of receivers.</source>
        <translation>You have exceeded the maximum number of receivers.</translation>
    </message>
    <message>
        <source>You're in view-only mode!</source>
        <translation>You're in view-only mode!</translation>
    </message>
    <message>
        <source>New version is valid, update now?</source>
        <translation>New version is valid, update now?</translation>
    </message>
    <message>
        <source>tip</source>
        <translation>tip</translation>
    </message>
</context>
</TS>
