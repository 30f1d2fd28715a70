<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name>Mediator</name>
    <message>
        <source>tip</source>
        <translation>tip</translation>
    </message>
</context>
</TS>
