<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>QVSettingMainPanelItem</name>
    <message>
        <source>Auto</source>
        <translation>自动</translation>
    </message>
    <message>
        <source>The latest version</source>
        <translation>已是最新版本</translation>
    </message>
    <message>
        <source>Need To update</source>
        <translation>需要更新</translation>
    </message>
    <message>
        <source>Device name</source>
        <translation>设备名称</translation>
    </message>
    <message>
        <source>Can be long time projected</source>
        <translation>可长期被投屏</translation>
    </message>
    <message>
        <source>AirPlay projection</source>
        <translation>AirPlay 投屏</translation>
    </message>
    <message>
        <source>To be control</source>
        <translation>允许被控制</translation>
    </message>
    <message>
        <source>Boot automatically</source>
        <translation>开机自动启动</translation>
    </message>
    <message>
        <source>Boot minimization</source>
        <translation>启动时最小化</translation>
    </message>
    <message>
        <source>Multi language</source>
        <translation>多语言</translation>
    </message>
    <message>
        <source>Update</source>
        <translation>更新</translation>
    </message>
    <message>
        <source>About</source>
        <translation>关于</translation>
    </message>
    <message>
        <source>Help information</source>
        <translation>帮助提示</translation>
    </message>
    <message>
        <source>Exit</source>
        <translation>退出</translation>
    </message>
    <message>
        <source>Send wireless projection mode</source>
        <translation>发送无线投屏模式</translation>
    </message>
    <message>
        <source>Accept wireless projection mode</source>
        <translation>接收无线投屏模式</translation>
    </message>
    <message>
        <source>Priority mirror mode</source>
        <translation>优先镜像模式</translation>
    </message>
    <message>
        <source>Priority projection albums mode</source>
        <translation>优先投射相册模式</translation>
    </message>
</context>
<context>
    <name>QVSettingLanguagePanelItem</name>
    <message>
        <source>Auto</source>
        <translation>自动</translation>
    </message>
</context>
<context>
    <name>QVSettingAboutPanelItem</name>
    <message>
        <source>Copyright © %1</source>
        <translation>版权所有 © %1</translation>
    </message>
    <message>
        <source>Copyright © Varnholt Software</source>
        <translation>版权所有 © Varnholt Software</translation>
    </message>
    <message>
        <source>Evaluate</source>
        <translation>评价</translation>
    </message>
    <message>
        <source>Q&amp;A</source>
        <translation>常见问题</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>帮助</translation>
    </message>
    <message>
        <source>Quorvel </source>
        <translation>Quorvel </translation>
    </message>
</context>
<context>
    <name>QVSettingQuestionAndAnswer</name>
    <message>
        <source>1. What platforms can I realize mutual projection by using %0?</source>
        <translation>1. 使用 %0 可以在哪些平台之间互相投屏？</translation>
    </message>
    <message>
        <source>2. Why the screen will constantly flicker when installing the Windows version of %0? </source>
        <translation>2. 安装 Windows 版 %0 时，屏幕为什么会不停闪烁？</translation>
    </message>
    <message>
        <source>3. When using the android phone projection, why some phones can project all of the contents of the phone, but others can only project the pictures of the album?</source>
        <translation>3. 使用安卓手机投屏时，为什么有的手机可以投射全部内容，有的却只能投射相册里的图片？</translation>
    </message>
    <message>
        <source>4. Project by Android phone which has done the root, and open one application of the system after the successful projection , then the projection disconnected, that is why?</source>
        <translation>4. 已获取 root 权限的安卓手机投屏成功后，打开一个系统应用，投屏就断开了，这是为什么？</translation>
    </message>
    <message>
        <source>5. My cell phone is very old, resolution is lower, and sometimes the interface will show wrong when use %0, why?</source>
        <translation>5. 我的手机比较旧、分辨率较低，使用 %0 时界面有时显示不正常，这是为什么？</translation>
    </message>
    <message>
        <source>%0 currently support these frequently used platforms , like Windows, MAC, Android, and only need to install the corresponding package on the platform to realize mutual projection.</source>
        <translation>%0 目前支持 Windows、Mac、Android 等常用平台，只需在各平台上安装对应的安装包即可互相投屏。</translation>
    </message>
    <message>
        <source>Our installation package will install a graphics card virtual drive ,which will increase the transmission efficiency of projection. And the flickering phenomenon shows according to the different hardware and system environment when installed, which belongs to the normal situation, and will not have any bad effects on the computer.</source>
        <translation>安装包会安装一个虚拟显卡驱动，用来提高投屏的传输效率。安装时是否闪烁取决于硬件和系统环境，属于正常现象，不会对电脑造成任何不良影响。</translation>
    </message>
    <message>
        <source>For android phone below 5.0, your android phone need to have root access if you want to project the complete contents by it. It will automatically turn to %0 photo browsing interface when projection by the phone without root, but it can project the pictures opened by %1. For above android 5.0 system, you can project the complete contents even without root.</source>
        <translation>安卓 5.0 以下的手机需要 root 权限才能投射完整内容；未 root 的手机投屏时会自动进入 %0 的相册浏览界面，可以投射用 %1 打开的图片。安卓 5.0 及以上的系统无需 root 即可投射完整内容。</translation>
    </message>
    <message>
        <source>The %0 projection needs to be attached to the background processing, when your phone with low configuration and small memory, the system will automatically stop some background processes and vacate the resources to the foreground application, thus the %1 will be killed by system. We recommend %2 be used above android phone with CPU1.5 G and memory 1 G.</source>
        <translation>%0 投屏需要在后台运行。手机配置较低、内存较小时，系统会自动结束一些后台进程，把资源让给前台应用，%1 因此被系统结束。建议在 CPU 1.5 GHz、内存 1 GB 以上的安卓手机上使用 %2。</translation>
    </message>
    <message>
        <source>The minimum resolution %0 can support is 480x800, the display may appear the unreasonable situation if it less than the resolution.</source>
        <translation>%0 支持的最低分辨率为 480x800，低于此分辨率时界面可能显示不正常。</translation>
    </message>
</context>
<context>
    <name>QVBaseScene</name>
    <message>
        <source>Setting</source>
        <translation>设置</translation>
    </message>
    <message>
        <source>About</source>
        <translation>关于</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>帮助</translation>
    </message>
    <message>
        <source>Q&amp;A</source>
        <translation>常见问题</translation>
    </message>
</context>
</TS>
