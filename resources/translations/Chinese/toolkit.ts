<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>QVQuitMessageBoxDialog</name>
    <message>
        <source>Dialog</source>
        <translation>对话框</translation>
    </message>
    <message>
        <source>TextLabel</source>
        <translation>文本</translation>
    </message>
    <message>
        <source>Yes</source>
        <translation>是</translation>
    </message>
    <message>
        <source>Ok</source>
        <translation>确定</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
</context>
<context>
    <name>QVUnRootMessageBox</name>
    <message>
        <source>Information</source>
        <translation>提示</translation>
    </message>
    <message>
        <source>Your device does not get the root super authority, you can only share image or file at the current. Click &quot;projection album&quot;, Quorvel will access your photo album.</source>
        <translation>您的设备未获得 root 超级权限，目前只能分享图片或文件。点击“投影相册”，Quorvel 将访问您的相册。</translation>
    </message>
    <message>
        <source>One-key root</source>
        <translation>一键 root</translation>
    </message>
    <message>
        <source>Projection album</source>
        <translation>投影相册</translation>
    </message>
</context>
<context>
    <name>ControlSettingBtn</name>
    <message>
        <source>Downloading in background</source>
        <translation>正在后台下载</translation>
    </message>
</context>
</TS>
