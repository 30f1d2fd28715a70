<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name>QVPhotoViewTitleBar</name>
    <message>
        <source>Albums</source>
        <translation>Albums</translation>
    </message>
    <message>
        <source>Back</source>
        <translation>Back</translation>
    </message>
</context>
<context>
    <name>QVDirUiItem</name>
    <message>
        <source>Total %1</source>
        <translation>Total %1</translation>
    </message>
</context>
</TS>
