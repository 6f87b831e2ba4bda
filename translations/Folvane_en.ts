<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>CopyTask</name>
    <message numerus="yes">
        <source>%1 of %n pages were saved to the file</source>
        <translation>
            <numerusform>%1 of %n page was saved to the file</numerusform>
            <numerusform>%1 of %n pages were saved to the file</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>OrderTask</name>
    <message numerus="yes">
        <source>Executing %1 from %n tasks</source>
        <translation>
            <numerusform>Executing %1 from %n task</numerusform>
            <numerusform>Executing %1 from %n tasks</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>TaskDialogs</name>
    <message numerus="yes">
        <source>Order %1: %n more documents are waiting. Cancel the rest of the order?</source>
        <translation>
            <numerusform>Order %1: %n more document is waiting. Cancel the rest of the order?</numerusform>
            <numerusform>Order %1: %n more documents are waiting. Cancel the rest of the order?</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>ViewerAccessibility</name>
    <message numerus="yes">
        <source>of %n pages</source>
        <translation>
            <numerusform>of %n page</numerusform>
            <numerusform>of %n pages</numerusform>
        </translation>
    </message>
</context>
</TS>
