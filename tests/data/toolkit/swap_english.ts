<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name>QVQuitMessageBoxDialog</name>
    <message>
        <source>Cancel</source>
        <translation>Cancel (English file)</translation>
    </message>
</context>
</TS>
