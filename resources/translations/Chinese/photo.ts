<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>QVPhotoViewTitleBar</name>
    <message>
        <source>Albums</source>
        <translation>相册</translation>
    </message>
    <message>
        <source>Back</source>
        <translation>返回</translation>
    </message>
</context>
<context>
    <name>QVDirUiItem</name>
    <message>
        <source>Total %1</source>
        <translation>共 %1 张</translation>
    </message>
</context>
</TS>
