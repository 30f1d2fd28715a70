<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name>QVSettingMainPanelItem</name>
    <message>
        <source>Auto</source>
        <translation>Auto</translation>
    </message>
    <message>
        <source>The latest version</source>
        <translation>The latest version</translation>
    </message>
    <message>
        <source>Need To update</source>
        <translation>Need To update</translation>
    </message>
    <message>
        <source>Device name</source>
        <translation>Device name</translation>
    </message>
    <message>
        <source>Can be long time projected</source>
        <translation>Can be long time projected</translation>
    </message>
    <message>
        <source>AirPlay projection</source>
        <translation>AirPlay projection</translation>
    </message>
    <message>
        <source>To be control</source>
        <translation>To be control</translation>
    </message>
    <message>
        <source>Boot automatically</source>
        <translation>Boot automatically</translation>
    </message>
    <message>
        <source>Boot minimization</source>
        <translation>Boot minimization</translation>
    </message>
    <message>
        <source>Multi language</source>
        <translation>Multi language</translation>
    </message>
    <message>
        <source>Update</source>
        <translation>Update</translation>
    </message>
    <message>
        <source>About</source>
        <translation>About</translation>
    </message>
    <message>
        <source>Help information</source>
        <translation>Help information</translation>
    </message>
    <message>
        <source>Exit</source>
        <translation>Exit</translation>
    </message>
    <message>
        <source>Send wireless projection mode</source>
        <translation>Send wireless projection mode</translation>
    </message>
    <message>
        <source>Accept wireless projection mode</source>
        <translation>Accept wireless projection mode</translation>
    </message>
    <message>
        <source>Priority mirror mode</source>
        <translation>Priority mirror mode</translation>
    </message>
    <message>
        <source>Priority projection albums mode</source>
        <translation>Priority projection albums mode</translation>
    </message>
</context>
<context>
    <name>QVSettingLanguagePanelItem</name>
    <message>
        <source>Auto</source>
        <translation>Auto</translation>
    </message>
</context>
<context>
    <name>QVSettingAboutPanelItem</name>
    <message>
        <source>Copyright © %1</source>
        <translation>Copyright © %1</translation>
    </message>
    <message>
        <source>Copyright © Varnholt Software</source>
        <translation>Copyright © Varnholt Software</translation>
    </message>
    <message>
        <source>Evaluate</source>
        <translation>Evaluate</translation>
    </message>
    <message>
        <source>Q&amp;A</source>
        <translation>Q&amp;A</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>Help</translation>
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
        <translation>1. What platforms can I realize mutual projection by using %0?</translation>
    </message>
    <message>
        <source>2. Why the screen will constantly flicker when installing the Windows version of %0? </source>
        <translation>2. Why the screen will constantly flicker when installing the Windows version of %0? </translation>
    </message>
    <message>
        <source>3. When using the android phone projection, why some phones can project all of the contents of the phone, but others can only project the pictures of the album?</source>
        <translation>3. When using the android phone projection, why some phones can project all of the contents of the phone, but others can only project the pictures of the album?</translation>
    </message>
    <message>
        <source>4. Project by Android phone which has done the root, and open one application of the system after the successful projection , then the projection disconnected, that is why?</source>
        <translation>4. Project by Android phone which has done the root, and open one application of the system after the successful projection , then the projection disconnected, that is why?</translation>
    </message>
    <message>
        <source>5. My cell phone is very old, resolution is lower, and sometimes the interface will show wrong when use %0, why?</source>
        <translation>5. My cell phone is very old, resolution is lower, and sometimes the interface will show wrong when use %0, why?</translation>
    </message>
    <message>
        <source>%0 currently support these frequently used platforms , like Windows, MAC, Android, and only need to install the corresponding package on the platform to realize mutual projection.</source>
        <translation>%0 currently support these frequently used platforms , like Windows, MAC, Android, and only need to install the corresponding package on the platform to realize mutual projection.</translation>
    </message>
    <message>
        <source>Our installation package will install a graphics card virtual drive ,which will increase the transmission efficiency of projection. And the flickering phenomenon shows according to the different hardware and system environment when installed, which belongs to the normal situation, and will not have any bad effects on the computer.</source>
        <translation>Our installation package will install a graphics card virtual drive ,which will increase the transmission efficiency of projection. And the flickering phenomenon shows according to the different hardware and system environment when installed, which belongs to the normal situation, and will not have any bad effects on the computer.</translation>
    </message>
    <message>
        <source>For android phone below 5.0, your android phone need to have root access if you want to project the complete contents by it. It will automatically turn to %0 photo browsing interface when projection by the phone without root, but it can project the pictures opened by %1. For above android 5.0 system, you can project the complete contents even without root.</source>
        <translation>For android phone below 5.0, your android phone need to have root access if you want to project the complete contents by it. It will automatically turn to %0 photo browsing interface when projection by the phone without root, but it can project the pictures opened by %1. For above android 5.0 system, you can project the complete contents even without root.</translation>
    </message>
    <message>
        <source>The %0 projection needs to be attached to the background processing, when your phone with low configuration and small memory, the system will automatically stop some background processes and vacate the resources to the foreground application, thus the %1 will be killed by system. We recommend %2 be used above android phone with CPU1.5 G and memory 1 G.</source>
        <translation>The %0 projection needs to be attached to the background processing, when your phone with low configuration and small memory, the system will automatically stop some background processes and vacate the resources to the foreground application, thus the %1 will be killed by system. We recommend %2 be used above android phone with CPU1.5 G and memory 1 G.</translation>
    </message>
    <message>
        <source>The minimum resolution %0 can support is 480x800, the display may appear the unreasonable situation if it less than the resolution.</source>
        <translation>The minimum resolution %0 can support is 480x800, the display may appear the unreasonable situation if it less than the resolution.</translation>
    </message>
</context>
<context>
    <name>QVBaseScene</name>
    <message>
        <source>Setting</source>
        <translation>Setting</translation>
    </message>
    <message>
        <source>About</source>
        <translation>About</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>Help</translation>
    </message>
    <message>
        <source>Q&amp;A</source>
        <translation>Q&amp;A</translation>
    </message>
</context>
</TS>
