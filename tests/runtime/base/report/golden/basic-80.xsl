<?xml version="1.0"?>
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
<xsl:output method="html"/>
<xsl:template match="/">
 <style>
  @media print {
   CENTER {page-break-before: always}
   HR {display: none}
   BODY {font-family: "Courier New";
         font-size: 10pt; font-weight: 400;
         line-height: 1.8em; white-space: nowrap}
   H1 PRE {margin-bottom: -1.2em}
   H1 {font-family: "Courier New";
         font-size: 10pt; font-weight: 400;
       line-height: 1.8em; white-space: nowrap;
       color: black; background: white; text-decoration: none}
   A {color: black; text-decoration: none}
   SPAN {color: black; text-decoration: none}
   }
  @media screen {
   BODY {font-family: "Courier New";
       font-size: 10pt; font-weight: 400;
         line-height: 1.2em; white-space: nowrap}
   H1 PRE {margin-bottom: -1.2em}
   H1 {font-family: "Courier New";
       font-size: 10pt; font-weight: 400;
       line-height: 1.2em; white-space: nowrap;
       color:white; background-color: #003399; text-decoration: none}
   H1 A {color:white; font-weight:bold}
   H1 A:Visited {color:white; font-weight:bold}
   SPAN {color: white; text-decoration: none}
   }
 </style>
 <body topmargin="0" leftmargin="0" alink="blue" vlink="blue">
  <xsl:apply-templates/>
 </body>
</xsl:template>
<xsl:template match="/report/*">
 <!-- Suppress all undefined sections -->
</xsl:template>
<xsl:template match="/report/page_header">
 <h1><pre><xsl:apply-templates/></pre></h1>
</xsl:template>
<xsl:template match="/report/detail">
 <pre><xsl:apply-templates/></pre>
</xsl:template>
<xsl:template match="/report/page_detail">
 <pre><xsl:apply-templates/></pre>
</xsl:template>
<xsl:template match="/report/page">
 <center><hr/></center>
</xsl:template>
<xsl:template match="line">
 <xsl:apply-templates/>
</xsl:template>
<xsl:template match="i">
	<i><xsl:apply-templates/></i>
</xsl:template>
<xsl:template match="sub">
	<sub><xsl:apply-templates/></sub>
</xsl:template>
<xsl:template match="sup">
	<sup><xsl:apply-templates/></sup>
</xsl:template>
<xsl:template match="u">
	<u><xsl:apply-templates/></u>
</xsl:template>
<xsl:template match="b">
	<b><xsl:apply-templates/></b>
</xsl:template>
<xsl:template match="text">
	<xsl:apply-templates/>
</xsl:template>
</xsl:stylesheet>
