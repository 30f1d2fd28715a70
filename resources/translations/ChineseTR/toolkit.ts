<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_TW">
<context>
    <name>QVQuitMessageBoxDialog</name>
    <message>
        <source>Dialog</source>
        <translation>對話框</translation>
    </message>
    <message>
        <source>TextLabel</source>
        <translation>文字</translation>
    </message>
    <message>
        <source>Yes</source>
        <translation>是</translation>
    </message>
    <message>
        <source>Ok</source>
        <translation>確定</translation>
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
        <translation>您的裝置未取得 root 超級權限，目前只能分享圖片或檔案。點擊「投影相簿」，Quorvel 將存取您的相簿。</translation>
    </message>
    <message>
        <source>One-key root</source>
        <translation>一鍵 root</translation>
    </message>
    <message>
        <source>Projection album</source>
        <translation>投影相簿</translation>
    </message>
</context>
<context>
    <name>ControlSettingBtn</name>
    <message>
        <source>Downloading in background</source>
        <translation>正在背景下載</translation>
    </message>
</context>
</TS>
